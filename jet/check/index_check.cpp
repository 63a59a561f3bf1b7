#include "jet/check/index_check.h"

#include <algorithm>

#include "jet/format/text_compare.h"
#include "jet/key/index_key.h"
#include "jet/read/row_salvage.h"

namespace mervane::jet::integrity {

// A column's value as an index keys it. A Memo can be indexed (on its
// first 255 characters), so its value is read; one that cannot be read
// keys as null, as a compaction empties it.
Value IndexCheck::keyed_value(const Column& c, const Field& f) const {
  if (!c.long_value() || !f.present) return decode_field(c_.version_, c, f);
  try {
    return c_.db_->decode_long_value(c, f.bytes);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
    return Value{};
  }
}

// Adds the row's entry of each index to that index's sum of the keys the
// rows call for.
void IndexCheck::add_keys(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields) {
  // Only the columns an index keys are decoded, and none where no key is
  // wanted; the values' memory is reused from row to row.
  if (std::none_of(c_.key_sums_.begin(), c_.key_sums_.end(), [](const KeySum& s) { return s.computable; })) return;
  std::vector<Value>& values = c_.key_values_;
  values.resize(t.columns.size());
  bool apart = false;  // some key of the row depends on how the file keys letters such as ß
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    if (!c_.keyed_columns_[i]) continue;
    values[i] = keyed_value(t.columns[i], fields[i]);
    apart = apart || key_depends_on_letters_apart(c_.keys_, values[i]);
  }
  for (std::size_t n = 0; n < t.real_indexes.size(); ++n) {
    KeySum& sum = c_.key_sums_[n];
    if (!sum.computable || !index_holds_row(t, t.real_indexes[n], values)) continue;
    std::vector<std::uint8_t>& key = c_.key_;
    if (!index_key_into(c_.keys_, t, t.real_indexes[n], values, key)) {
      sum.computable = false;
      continue;
    }
    const std::uint64_t hash = entry_hash(key, at);
    sum.from_rows += hash;
    sum.from_rows_apart +=
        apart && index_key_into(c_.keys_apart_, t, t.real_indexes[n], values, c_.key_apart_) ? entry_hash(c_.key_apart_, at) : hash;
  }
}

void IndexCheck::check_index(const TableDef& t, const RealIndex& index, const std::vector<RowLocation>& live,
                 TableSalvage& salvage) {
  const std::string what = "index " + index_name(t, index);
  const std::string owner = what + " of " + t.name;
  const std::size_t n = static_cast<std::size_t>(&index - t.real_indexes.data());
  UsageMap map;
  c_.read_map(t.name, "the page map of " + owner, index.owned_pages, map);
  std::set<std::uint32_t> tree_pages;
  IndexEntryTally entries(live, salvage.left_out);
  try {
    walk_index_tree(index.first_page, tree_pages);
    c_.db_->for_each_index_entry(t, index, [&](const IndexEntry& e) {
      entries.add(e);
      if (c_.observer_) c_.observer_->index_entry(n, e);
      return true;
    });
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure& f) {
    c_.damage(t.name, what + " cannot be walked (a compaction rebuilds it from the rows): " + f.description());
    salvage.rebuilt_indexes.insert(index.number);
    return;
  }
  for (std::uint32_t p : tree_pages) c_.claim(p, owner, t.name);
  std::vector<std::uint32_t> off_map;
  for (std::uint32_t p : tree_pages)
    if (!std::binary_search(map.pages.begin(), map.pages.end(), p)) off_map.push_back(p);
  if (!off_map.empty() && !map.pages.empty())
    c_.tidy(t.name, what + " uses pages its page map does not list: " + join_pages(off_map));
  for (std::uint32_t p : map.pages)
    if (p < c_.page_count_ && !tree_pages.count(p) && c_.owner_[p] == -1) {
      const std::vector<std::uint8_t> orphan = c_.page(p);
      if (orphan[0] == page_type::kIndexLeaf || orphan[0] == page_type::kIndexNode) c_.claim(p, owner, t.name);
    }
  salvage.entry_order_sums[index.number] = entries.order_sum();
  bool disagree = entries_disagree(t, index, what, entries);
  if (!disagree && n < c_.key_sums_.size() && c_.key_sums_[n].computable) {
    const KeySum& sum = c_.key_sums_[n];
    if (sum.from_rows != entries.stored_sum() && sum.from_rows_apart == entries.stored_sum()) {
      c_.plan().text_keys_letters_apart = true;
    } else if (sum.from_rows != entries.stored_sum()) {
      c_.damage(t.name, what + " holds keys that are not the keys of its rows (a compaction rebuilds it from the rows)");
      disagree = true;
    }
  }
  if (disagree) salvage.rebuilt_indexes.insert(index.number);
}

// A unique index rebuilt from the salvaged rows may find two of them
// sharing a key (one of a pair the damaged index kept apart). No row is
// dropped for it: the index loses its unique flag, and the loss is listed.
void IndexCheck::check_rebuilt_unique_indexes(const TableDef& t, TableSalvage& salvage) {
  std::vector<const RealIndex*> unique;
  for (const RealIndex& index : t.real_indexes)
    if ((index.flags & index_flag::kUnique) && salvage.rebuilt_indexes.count(index.number) &&
        !salvage.no_longer_unique.count(index.number))
      unique.push_back(&index);
  if (unique.empty()) return;
  const KeyContext keys = c_.plan().text_keys_letters_apart ? c_.keys_apart_ : c_.keys_;
  // A row no exact key exists for is keyed as a repair keys it, as near
  // the engine's order as is known: such keys may meet too.
  KeyContext approximate = keys;
  approximate.approximate = true;
  std::vector<std::vector<std::vector<std::uint8_t>>> seen(unique.size());  // keys without nulls, per index
  RowSalvageHandlers handlers;
  handlers.bad_page = [](std::uint32_t, const std::string&) {};
  handlers.bad_row = [](const RowLocation&, const std::string&) {};
  handlers.row = [&](const RowView& row) {
    if (salvage.left_out.count(row.location)) return true;
    const std::vector<Field> fields = crack_row(c_.version_, t, row.bytes);
    std::vector<Value> values(t.columns.size());
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (c_.keyed_columns_[i]) values[i] = keyed_value(t.columns[i], fields[i]);
    for (std::size_t n = 0; n < unique.size(); ++n) {
      if (!key_has_no_null(t, *unique[n], values)) continue;
      std::optional<std::vector<std::uint8_t>> key = index_key(keys, t, *unique[n], values);
      if (!key) key = index_key(approximate, t, *unique[n], values);
      if (key) seen[n].push_back(std::move(*key));
    }
    return true;
  };
  walk_rows_salvaging(*c_.db_, t, salvage.data_pages, handlers);
  for (std::size_t n = 0; n < unique.size(); ++n) {
    std::sort(seen[n].begin(), seen[n].end());
    if (std::adjacent_find(seen[n].begin(), seen[n].end()) == seen[n].end()) continue;
    const std::string what = "index " + index_name(t, *unique[n]);
    c_.damage(t.name, what + " is unique, but rows kept by the repair share a key; it loses its unique flag");
    salvage.no_longer_unique.insert(unique[n]->number);
    c_.plan().losses.push_back({LossKind::Uniqueness, errnum::kJetDuplicateKey, t.name,
                             what + " of table \"" + t.name + "\" can no longer be unique: rows kept by the repair "
                             "share a key; all of them are kept and the index allows duplicates now",
                             std::nullopt});
  }
}

std::string IndexCheck::index_name(const TableDef& t, const RealIndex& index) {
  for (const LogicalIndex& li : t.logical_indexes)
    if (li.real_index == index.number) return "'" + li.name + "'";
  return "#" + std::to_string(index.number);
}

// Every page of the tree, level by level, sibling links included.
void IndexCheck::walk_index_tree(std::uint32_t root, std::set<std::uint32_t>& pages) {
  std::vector<std::uint32_t> level{root};
  std::vector<std::uint8_t> buffer;
  while (!level.empty()) {
    std::vector<std::uint32_t> next_level;
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::uint32_t p = level[i];
      if (!pages.insert(p).second) continue;
      if (pages.size() > c_.page_count_) throw Failure(errnum::kJetCorrupt, "the tree has more pages than the file");
      c_.db_->pages().read_page(p, buffer);
      if (buffer[0] != page_type::kIndexNode && buffer[0] != page_type::kIndexLeaf)
        throw Failure(errnum::kJetCorrupt, "page " + std::to_string(p) + " of the tree is no index page");
      const IndexPageHeader h = read_index_page_header(c_.version_, buffer);
      // A leaf's entries are still checked for their bounds here (the
      // whole page is, before the first entry is told, which then ends
      // the visit); only a node's entries are kept.
      const bool node = buffer[0] == page_type::kIndexNode;
      visit_index_page(c_.version_, buffer, p, [&](const IndexEntry& e) {
        if (node) next_level.push_back(e.child_page);
        return node;
      });
      if (h.next != 0 && !pages.count(h.next)) level.push_back(h.next);
      if (h.tail != 0 && !pages.count(h.tail)) next_level.push_back(h.tail);
    }
    level = std::move(next_level);
  }
}

// Reports entries that disagree with the live rows; true when there are
// any (the index is then rebuilt from the rows).
bool IndexCheck::entries_disagree(const TableDef& t, const RealIndex& index, const std::string& what,
                      const IndexEntryTally& entries) {
  const std::string rebuilt = " (a compaction rebuilds it from the rows)";
  bool any = false;
  auto report = [&](std::size_t count, const std::string& message) {
    if (count == 0) return;
    c_.damage(t.name, what + " " + message + rebuilt);
    any = true;
  };
  report(entries.out_of_order(), "has " + std::to_string(entries.out_of_order()) + " entries out of order");
  report(entries.dangling(), "has " + std::to_string(entries.dangling()) + " entries that point at no live row");
  for (const RowLocation& row : entries.dangling_rows()) c_.pointed_at_[t.first_page].insert(row.page);
  report(entries.duplicates(), "lists " + std::to_string(entries.duplicates()) + " rows more than once");
  if (!(index.flags & index_flag::kIgnoreNulls))
    report(entries.missing(), "misses " + std::to_string(entries.missing()) + " live rows");
  return any;
}

}  // namespace mervane::jet::integrity
