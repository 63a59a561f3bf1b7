// The integrity check. It claims every page for the structure that reaches
// it (header, global usage map, usage-map rows, table definitions, data
// pages, long values, index pages), so a page reached from two places or
// from none shows up, and it compares what it walked with what the usage
// maps say. Each table is checked on its own: damage in one table is
// reported and the walk moves on to the next.
#include "jet/check/integrity_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/failure.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {
namespace {

bool looks_like_system_table(const CatalogEntry& entry, const TableDef* t) {
  return entry.is_system() || entry.name.rfind("MSys", 0) == 0 || (t != nullptr && t->table_type == tdef::kSystemTable);
}

std::string join_pages(const std::vector<std::uint32_t>& pages) {
  std::string out;
  std::size_t shown = 0;
  for (std::uint32_t p : pages) {
    if (shown == 8) {
      out += " and " + std::to_string(pages.size() - shown) + " more";
      break;
    }
    out += (out.empty() ? "" : ", ") + std::to_string(p);
    ++shown;
  }
  return out;
}

// Tallies an index's entries as the walk hands them out, so that no index
// is held in memory: entries out of order, entries pointing at no live row,
// rows listed twice, live rows never listed. `live` is sorted.
class IndexEntryTally {
 public:
  explicit IndexEntryTally(const std::vector<RowLocation>& live) : live_(live), listed_(live.size(), false) {}

  void add(const IndexEntry& e) {
    if (has_previous_ && (e.key < previous_key_ || (e.key == previous_key_ && e.row < previous_row_))) ++out_of_order_;
    const auto at = std::lower_bound(live_.begin(), live_.end(), e.row);
    if (at == live_.end() || *at != e.row) {
      ++dangling_;
      if (!listed_dead_.insert(e.row).second) ++duplicates_;
    } else {
      const auto i = static_cast<std::size_t>(at - live_.begin());
      if (listed_[i]) ++duplicates_;
      listed_[i] = true;
    }
    previous_key_ = e.key;
    previous_row_ = e.row;
    has_previous_ = true;
  }

  std::size_t out_of_order() const { return out_of_order_; }
  std::size_t dangling() const { return dangling_; }
  std::size_t duplicates() const { return duplicates_; }
  std::size_t missing() const { return static_cast<std::size_t>(std::count(listed_.begin(), listed_.end(), false)); }

 private:
  const std::vector<RowLocation>& live_;
  std::vector<bool> listed_;             // per live row
  std::set<RowLocation> listed_dead_;    // entries pointing at no live row
  bool has_previous_ = false;
  std::vector<std::uint8_t> previous_key_;
  RowLocation previous_row_;
  std::size_t out_of_order_ = 0, dangling_ = 0, duplicates_ = 0;
};

bool holds_any_length(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::BigBinary;
}

class Checker {
 public:
  explicit Checker(const DatabaseFile& db)
      : db_(db), version_(db.version()), page_count_(db.pages().page_count()), owner_(page_count_, -1) {}

  CheckReport run() {
    claim(0, "the header", "");
    const std::uint64_t tail = db_.pages().file_size() % db_.pages().page_size();
    if (tail != 0)
      damage("", "the file ends inside page " + std::to_string(page_count_) + " (" + std::to_string(tail) +
                     " bytes of a " + std::to_string(db_.pages().page_size()) + "-byte page): it was cut short");
    check_global_map();
    std::vector<CatalogEntry> catalog;
    try {
      catalog = db_.catalog();
    } catch (const Failure& f) {
      damage("", "the catalog (MSysObjects) cannot be read: " + f.description());
      return std::move(report_);
    }
    for (const CatalogEntry& e : catalog)
      if (e.is_table()) check_table(e);
    check_unowned_pages();
    return std::move(report_);
  }

 private:
  void damage(const std::string& table, const std::string& message) {
    report_.findings.push_back({Severity::Damage, table, message});
  }
  void note(const std::string& table, const std::string& message) {
    report_.findings.push_back({Severity::Note, table, message});
  }

  int owner_id(const std::string& owner) {
    auto it = owner_ids_.find(owner);
    if (it != owner_ids_.end()) return it->second;
    owner_names_.push_back(owner);
    return owner_ids_[owner] = static_cast<int>(owner_names_.size() - 1);
  }

  // Records that `owner` uses `page`; false when the page cannot be its.
  bool claim(std::uint32_t page, const std::string& owner, const std::string& table) {
    if (page >= page_count_) {
      damage(table, owner + " refers to page " + std::to_string(page) + ", past the end of the file (" +
                        std::to_string(page_count_) + " pages)");
      return false;
    }
    const int id = owner_id(owner);
    if (owner_[page] == -1) {
      owner_[page] = id;
      return true;
    }
    if (owner_[page] == id) return true;
    damage(table, "page " + std::to_string(page) + " is owned twice: by " + owner_names_[owner_[page]] + " and by " + owner);
    return false;
  }

  std::vector<std::uint8_t> page(std::uint32_t number) { return db_.pages().read_page(number); }

  void check_global_map() {
    try {
      const UsageMap map = db_.global_usage_map();
      claim(kGlobalUsageMapPage, "the global usage map", "");
      for (std::uint32_t p : map.map_pages) claim(p, "the global usage map", "");
      for (std::uint32_t p : map.invalid_map_pages)
        note("", "the global usage map has an entry naming page " + std::to_string(p) +
                     ", past the end of the file; it is ignored (the engine leaves such entries)");
      for (std::uint32_t p : map.pages)
        if (p < page_count_) free_.insert(p);
    } catch (const Failure& f) {
      damage("", "the global usage map (page 1) cannot be read: " + f.description());
    }
  }

  // Reads a usage map and claims the pages that hold it.
  bool read_map(const std::string& table, const std::string& what, UsageMapPointer where, UsageMap& out) {
    if (where.page == 0) {  // no map: the definition leaves the pointer empty
      out = UsageMap{};
      return false;
    }
    try {
      out = db_.read_usage_map(where);
    } catch (const Failure& f) {
      damage(table, what + " cannot be read: " + f.description());
      return false;
    }
    claim(where.page, "the usage-map rows", table);
    for (std::uint32_t p : out.invalid_map_pages)
      damage(table, what + " names page " + std::to_string(p) + ", past the end of the file");
    for (std::uint32_t p : out.map_pages) claim(p, what, table);
    return true;
  }

  void check_table(const CatalogEntry& entry) {
    const std::string& name = entry.name;
    ++report_.tables_checked;
    TableDef t;
    try {
      t = db_.load_table_def(entry.table_page());
    } catch (const Failure& f) {
      damage(name, "the table definition cannot be read: " + f.description());
      return;
    }
    t.name = name;
    for (std::uint32_t p : t.pages) claim(p, "the definition of " + name, name);
    UsageMap owned, free_space;
    if (!read_map(name, "the page map of " + name, t.owned_pages, owned)) return;
    read_map(name, "the free-space map of " + name, t.free_space_pages, free_space);
    std::vector<RowLocation> live;  // sorted once the pages are walked
    std::map<RowLocation, std::vector<Field>> unused;
    const std::string data_owner = "the rows of " + name;
    const std::string lval_owner = "the long values of " + name;
    std::set<std::uint32_t> lval_pages;
    std::vector<std::uint8_t> buffer;
    for (std::uint32_t p : owned.pages) {
      if (p >= page_count_) {
        damage(name, "its page map lists page " + std::to_string(p) + ", past the end of the file");
        continue;
      }
      buffer = page(p);
      if (buffer[0] != page_type::kData || get_u32(buffer.data() + data_page::kTableDefPage) != t.first_page) {
        damage(name, "its page map lists page " + std::to_string(p) + ", which is not one of its data pages");
        continue;
      }
      claim(p, data_owner, name);
      check_page_rows(t, p, buffer, live, lval_pages, lval_owner);
    }
    for (std::uint32_t p : free_space.pages)
      if (!std::binary_search(owned.pages.begin(), owned.pages.end(), p))
        damage(name, "its free-space map lists page " + std::to_string(p) + ", which the table does not own");
    check_long_value_maps(t, lval_pages);
    if (!std::is_sorted(live.begin(), live.end())) std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());
    report_.rows_checked += live.size();
    if (live.size() != t.row_count) {
      const std::string message = "the stored row count is " + std::to_string(t.row_count) + " but " +
                                  std::to_string(live.size()) + " rows are live";
      if (looks_like_system_table(entry, &t)) {
        note(name, message + " (a stale count the engine keeps on system tables)");
      } else {
        damage(name, message);
      }
    }
    for (const RealIndex& index : t.real_indexes) check_index(t, index, live);
  }

  void check_page_rows(const TableDef& t, std::uint32_t p, const std::vector<std::uint8_t>& buffer,
                       std::vector<RowLocation>& live, std::set<std::uint32_t>& lval_pages, const std::string& lval_owner) {
    std::vector<RowSlot> slots;
    try {
      slots = read_row_slots(version_, buffer, p);
    } catch (const Failure& f) {
      damage(t.name, f.description());
      return;
    }
    for (std::uint16_t i = 0; i < slots.size(); ++i) {
      const RowSlot& slot = slots[i];
      if (slot.deleted) continue;
      const RowLocation here{p, i};
      try {
        std::span<const std::uint8_t> bytes(buffer.data() + slot.start, buffer.data() + slot.end);
        std::vector<std::uint8_t> moved_row;  // an overflow row's bytes, read from where they went
        if (slot.overflow) {
          moved_row = follow_overflow(t, {bytes.begin(), bytes.end()});
          bytes = moved_row;
        }
        check_row(t, bytes, lval_pages, lval_owner);
        live.push_back(here);
      } catch (const Failure& f) {
        damage(t.name, "row " + std::to_string(i) + " of page " + std::to_string(p) + " does not parse: " + f.description());
      }
    }
  }

  std::vector<std::uint8_t> follow_overflow(const TableDef& t, std::vector<std::uint8_t> bytes) {
    for (std::uint32_t hops = 0;; ++hops) {
      if (bytes.size() < 4) throw Failure(errnum::kJetCorrupt, "its overflow pointer is cut short");
      if (hops > page_count_) throw Failure(errnum::kJetCorrupt, "its overflow pointers loop");
      const std::uint32_t pointer = get_u32(bytes.data());
      const std::vector<std::uint8_t> target = page(pointer_page(pointer));
      if (target[0] != page_type::kData || get_u32(target.data() + data_page::kTableDefPage) != t.first_page)
        throw Failure(errnum::kJetCorrupt, "its overflow pointer leads to page " + std::to_string(pointer_page(pointer)) +
                                               ", which is not a data page of the table");
      const std::vector<RowSlot> slots = read_row_slots(version_, target, pointer_page(pointer));
      if (pointer_row(pointer) >= slots.size()) throw Failure(errnum::kJetCorrupt, "its overflow pointer leads to no row");
      const RowSlot& s = slots[pointer_row(pointer)];
      bytes.assign(target.begin() + s.start, target.begin() + s.end);
      if (!s.overflow) return bytes;
    }
  }

  void check_row(const TableDef& t, std::span<const std::uint8_t> bytes, std::set<std::uint32_t>& lval_pages,
                 const std::string& lval_owner) {
    const std::vector<Field> fields = crack_row(version_, t, bytes);
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const Column& column = t.columns[c];
      if (!fields[c].present) continue;
      if (!column.long_value()) {
        // Text and binary values take any length; the other kinds are
        // decoded to see that they hold the bytes their type needs.
        if (!holds_any_length(column.type)) decode_field(version_, column, fields[c]);
        continue;
      }
      db_.read_long_value(fields[c].bytes);  // throws when the chain breaks or loops
      for (std::uint32_t p : db_.long_value_pages(fields[c].bytes)) {
        if (lval_pages.count(p)) continue;  // checked and claimed for an earlier value
        const std::vector<std::uint8_t> lval = page(p);
        if (!is_lval_page(lval))
          throw Failure(errnum::kJetCorrupt, "column '" + column.name + "' has a long value on page " + std::to_string(p) +
                                                 ", which is no long-value page");
        lval_pages.insert(p);
        claim(p, lval_owner, t.name);
      }
    }
  }

  void check_long_value_maps(const TableDef& t, const std::set<std::uint32_t>& lval_pages) {
    std::set<std::uint32_t> mapped;
    for (const ColumnUsageMaps& maps : t.column_usage_maps) {
      UsageMap owned, free_space;
      if (read_map(t.name, "the long-value page map of " + t.name, maps.owned_pages, owned))
        for (std::uint32_t p : owned.pages) mapped.insert(p);
      read_map(t.name, "the long-value free-space map of " + t.name, maps.free_space_pages, free_space);
    }
    std::vector<std::uint32_t> unmapped;
    for (std::uint32_t p : lval_pages)
      if (!mapped.count(p)) unmapped.push_back(p);
    if (!unmapped.empty() && !t.column_usage_maps.empty())
      damage(t.name, "long values lie on pages its long-value page maps do not list: " + join_pages(unmapped));
    for (std::uint32_t p : mapped) {
      if (p >= page_count_ || lval_pages.count(p)) continue;
      // A mapped long-value page that no live row uses still belongs to the table.
      if (is_lval_page(page(p))) claim(p, "the long values of " + t.name, t.name);
    }
  }

  void check_index(const TableDef& t, const RealIndex& index, const std::vector<RowLocation>& live) {
    const std::string what = "index " + index_name(t, index);
    const std::string owner = what + " of " + t.name;
    UsageMap map;
    read_map(t.name, "the page map of " + owner, index.owned_pages, map);
    std::set<std::uint32_t> tree_pages;
    IndexEntryTally entries(live);
    try {
      walk_index_tree(index.first_page, tree_pages);
      db_.for_each_index_entry(t, index, [&](const IndexEntry& e) {
        entries.add(e);
        return true;
      });
    } catch (const Failure& f) {
      damage(t.name, what + " cannot be walked: " + f.description());
      return;
    }
    for (std::uint32_t p : tree_pages) claim(p, owner, t.name);
    std::vector<std::uint32_t> off_map;
    for (std::uint32_t p : tree_pages)
      if (!std::binary_search(map.pages.begin(), map.pages.end(), p)) off_map.push_back(p);
    if (!off_map.empty() && !map.pages.empty())
      damage(t.name, what + " uses pages its page map does not list: " + join_pages(off_map));
    for (std::uint32_t p : map.pages)
      if (p < page_count_ && !tree_pages.count(p) && owner_[p] == -1) {
        const std::vector<std::uint8_t> orphan = page(p);
        if (orphan[0] == page_type::kIndexLeaf || orphan[0] == page_type::kIndexNode) claim(p, owner, t.name);
      }
    report_index_entries(t, index, what, entries);
  }

  std::string index_name(const TableDef& t, const RealIndex& index) {
    for (const LogicalIndex& li : t.logical_indexes)
      if (li.real_index == index.number) return "'" + li.name + "'";
    return "#" + std::to_string(index.number);
  }

  // Every page of the tree, level by level, sibling links included.
  void walk_index_tree(std::uint32_t root, std::set<std::uint32_t>& pages) {
    std::vector<std::uint32_t> level{root};
    std::vector<std::uint8_t> buffer;
    while (!level.empty()) {
      std::vector<std::uint32_t> next_level;
      for (std::size_t i = 0; i < level.size(); ++i) {
        const std::uint32_t p = level[i];
        if (!pages.insert(p).second) continue;
        if (pages.size() > page_count_) throw Failure(errnum::kJetCorrupt, "the tree has more pages than the file");
        db_.pages().read_page(p, buffer);
        if (buffer[0] != page_type::kIndexNode && buffer[0] != page_type::kIndexLeaf)
          throw Failure(errnum::kJetCorrupt, "page " + std::to_string(p) + " of the tree is no index page");
        const IndexPageHeader h = read_index_page_header(version_, buffer);
        const std::vector<IndexEntry> entries = parse_index_page(version_, buffer, p);
        if (buffer[0] == page_type::kIndexNode)
          for (const IndexEntry& e : entries) next_level.push_back(e.child_page);
        if (h.next != 0 && !pages.count(h.next)) level.push_back(h.next);
        if (h.tail != 0 && !pages.count(h.tail)) next_level.push_back(h.tail);
      }
      level = std::move(next_level);
    }
  }

  void report_index_entries(const TableDef& t, const RealIndex& index, const std::string& what,
                            const IndexEntryTally& entries) {
    if (entries.out_of_order())
      damage(t.name, what + " has " + std::to_string(entries.out_of_order()) + " entries out of order");
    if (entries.dangling())
      damage(t.name, what + " has " + std::to_string(entries.dangling()) + " entries that point at no live row");
    if (entries.duplicates())
      damage(t.name, what + " lists " + std::to_string(entries.duplicates()) + " rows more than once");
    const std::size_t missing = entries.missing();
    if (missing && !(index.flags & index_flag::kIgnoreNulls))
      damage(t.name, what + " misses " + std::to_string(missing) + " live rows");
  }

  void check_unowned_pages() {
    std::vector<std::uint32_t> unowned, owned_and_free;
    for (std::uint32_t p = 0; p < page_count_; ++p) {
      const bool is_free = free_.count(p) != 0;
      if (owner_[p] == -1) report_.reclaimable_pages.push_back(p);
      if (owner_[p] != -1 && is_free) owned_and_free.push_back(p);
      if (owner_[p] == -1 && !is_free) unowned.push_back(p);
    }
    if (!owned_and_free.empty())
      damage("", "the global usage map marks pages free that are in use: " + join_pages(owned_and_free));
    if (!unowned.empty()) {
      std::vector<std::uint32_t> blank, stale_long_values, stale_definitions, other;
      std::vector<std::uint8_t> buffer;
      for (std::uint32_t p : unowned) {
        db_.pages().read_page(p, buffer);
        if (std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; })) {
          blank.push_back(p);
        } else if (std::equal(std::begin(data_page::kLvalMagic), std::end(data_page::kLvalMagic), buffer.begin() + 4)) {
          stale_long_values.push_back(p);
        } else if (buffer[0] == page_type::kTableDef) {
          stale_definitions.push_back(p);
        } else {
          other.push_back(p);
        }
      }
      if (!blank.empty())
        note("", std::to_string(blank.size()) + " allocated pages are blank and owned by nothing (space a compaction frees): " +
                     join_pages(blank));
      if (!stale_long_values.empty())
        note("", std::to_string(stale_long_values.size()) +
                     " long-value pages hold no value of a live row (left by deleted rows; a compaction frees them): " +
                     join_pages(stale_long_values));
      if (!stale_definitions.empty())
        note("", std::to_string(stale_definitions.size()) +
                     " table-definition pages belong to no table of the catalog (left by dropped tables; a compaction "
                     "frees them): " + join_pages(stale_definitions));
      if (!other.empty())
        damage("", std::to_string(other.size()) + " allocated pages are owned by nothing: " + join_pages(other));
    }
  }

  const DatabaseFile& db_;
  JetVersion version_;
  std::uint32_t page_count_;
  std::vector<int> owner_;
  std::vector<std::string> owner_names_;
  std::map<std::string, int> owner_ids_;
  std::set<std::uint32_t> free_;
  CheckReport report_;
};

}  // namespace

bool CheckReport::sound() const { return damage_count() == 0; }

std::size_t CheckReport::damage_count() const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.severity == Severity::Damage; }));
}

CheckReport check_integrity(const DatabaseFile& db) { return Checker(db).run(); }

}  // namespace mervane::jet
