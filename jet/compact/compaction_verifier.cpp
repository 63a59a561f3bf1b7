// Compaction verifier: see compaction_verifier.h. Rows and index entries are
// compared as running digests of their sequences (compaction_digest.h): the
// source's side was taken while the compaction copied it, the compacted
// side while the closing check read the file, so nothing is read twice and
// no table is held in memory.

#include "jet/compact/compaction_verifier.h"

#include <cstring>
#include <map>
#include <set>

#include "core/failure.h"
#include "jet/compact/long_value_map_pages.h"

namespace mervane::jet {

namespace {

// Each check in this file ends here at the first difference it finds, so the caller learns of one
// mismatch, not a list. Being noreturn, it lets the code after a failed test rely on the condition
// holding.
[[noreturn]] void mismatch(const std::string& what) {
  throw Failure(errnum::kJetCorrupt, "The compacted database failed its verification: " + what +
                                         ". It was not kept; the source is unchanged.");
}

std::string label(const TableDef& def) { return "table \"" + def.name + "\""; }

// The counts are compared before the digests so that a lost or doubled row is reported with its
// numbers. The row count stored in the definition is a separate figure and is held against
// live_rows, which the copy counted.
void compare_rows(const CompactedTable& table, const ReadBackDigests::Table& read, const TableDef& out_def) {
  const SequenceDigest& after = read.rows;
  const SequenceDigest& before = table.rows_digest;
  if (before.count() != after.count()) {
    mismatch(label(table.def) + " holds " + std::to_string(after.count()) + " rows instead of " +
             std::to_string(before.count()));
  }
  if (before.value() != after.value()) mismatch(label(table.def) + " holds different rows");
  if (out_def.row_count != table.live_rows) mismatch(label(table.def) + " stores a wrong row count");
}

// An index whose entries follow its rows (CompactedTable::keys_follow_rows)
// holds, in the result, the source's keys pointing at the rows in the same
// places among the live rows: then the two order sums agree. The source's
// check proved those keys to be its rows' keys, and the row digests prove
// the result's rows to be the source's in the same order, so the keys are
// the result's rows' keys too, which the closing check did not compute.
void compare_order_sums(const CompactedTable& table, const TableDef& out_def, const SalvagePlan& source,
                        const SalvagePlan& closing) {
  for (std::size_t i = 0; i < table.keys_follow_rows.size() && i < out_def.real_indexes.size(); ++i) {
    if (!table.keys_follow_rows[i]) continue;
    const auto sum_of = [](const SalvagePlan& plan, std::uint32_t page, int index) -> std::optional<std::uint64_t> {
      const auto t = plan.tables.find(page);
      if (t == plan.tables.end()) return std::nullopt;
      const auto s = t->second.entry_order_sums.find(index);
      if (s == t->second.entry_order_sums.end()) return std::nullopt;
      return s->second;
    };
    const std::optional<std::uint64_t> before = sum_of(source, table.def.first_page, table.def.real_indexes[i].number);
    const std::optional<std::uint64_t> after = sum_of(closing, table.new_id(), out_def.real_indexes[i].number);
    if (!before || !after || *before != *after)
      mismatch("index " + std::to_string(i) + " of " + label(table.def) + " points at other rows than in the source");
  }
}

void compare_indexes(const CompactedTable& table, const ReadBackDigests::Table& read, const TableDef& out_def) {
  if (out_def.real_indexes.size() != table.def.real_indexes.size() ||
      table.index_digests.size() != table.def.real_indexes.size() || read.indexes.size() > out_def.real_indexes.size()) {
    mismatch(label(table.def) + " lost an index");
  }
  for (std::size_t i = 0; i < table.def.real_indexes.size(); ++i) {
    const SequenceDigest after = i < read.indexes.size() ? read.indexes[i] : SequenceDigest{};
    const SequenceDigest& before = table.index_digests[i];
    if (before.count() != after.count() || before.value() != after.value()) {
      mismatch("index " + std::to_string(i) + " of " + label(table.def) + " holds different entries");
    }
    // The entries read back are the ones written (the digests agree), so
    // keys the copy found shared are in the file.
    if ((out_def.real_indexes[i].flags & index_flag::kUnique) && table.shared_keys.count(table.def.real_indexes[i].number))
      mismatch("index " + std::to_string(i) + " of " + label(table.def) + " is unique, but two of its entries share a key");
  }
}

// Every page of the compacted file, claimed by exactly one owner. Owners
// are kept by number: a gigabyte's ledger holds a quarter of a million
// pages, most of them claimed by one owner in one go.
class PageLedger {
 public:
  explicit PageLedger(std::uint32_t page_count) : owners_(page_count, kNobody) {}
  void claim(std::uint32_t page, const std::string& owner) { claim_all({page}, owner); }
  // Each call registers a new owner number, then marks its pages one by one. A page listed twice
  // in `pages` fails as well, since its first occurrence has already set the owner.
  void claim_all(const std::vector<std::uint32_t>& pages, const std::string& owner) {
    const std::uint32_t who = static_cast<std::uint32_t>(names_.size());
    names_.push_back(owner);
    for (std::uint32_t page : pages) {
      if (page >= owners_.size()) mismatch(owner + " names page " + std::to_string(page) + ", past the file's end");
      if (owners_[page] != kNobody) {
        mismatch("page " + std::to_string(page) + " belongs both to " + names_[owners_[page]] + " and to " + owner);
      }
      owners_[page] = who;
    }
  }
  // Only meaningful after the last claim: a page still marked kNobody then is one that no
  // structure and no free list accounts for.
  void require_complete() const {
    for (std::size_t p = 0; p < owners_.size(); ++p) {
      if (owners_[p] == kNobody) mismatch("page " + std::to_string(p) + " belongs to nothing");
    }
  }

 private:
  static constexpr std::uint32_t kNobody = 0xFFFFFFFF;
  std::vector<std::uint32_t> owners_;  // per page: an index into names_
  std::vector<std::string> names_;
};

// Usage-map rows live on shared pages; each such page and each type-5 page
// is claimed once however many maps use it.
class MapPages {
 public:
  MapPages(const DatabaseFile& file, PageLedger& ledger) : file_(file), ledger_(ledger) {}
  // Claims a page the first time a map touches it; later maps on the same page find it in the set
  // and claim nothing, where a second claim would be reported as a double owner.
  UsageMap read(UsageMapPointer where) {
    if (row_pages_.insert(where.page).second) ledger_.claim(where.page, "the usage-map rows");
    UsageMap map = file_.read_usage_map(where);
    for (std::uint32_t p : map.map_pages) {
      if (map_pages_.insert(p).second) ledger_.claim(p, "the usage-map pages");
    }
    return map;
  }

 private:
  const DatabaseFile& file_;
  PageLedger& ledger_;
  // Starts with the global map's page, because verify_compaction claims that page itself before a
  // table map is read. Without it, a table map with its row there would claim the page again.
  std::set<std::uint32_t> row_pages_{kGlobalUsageMapPage};
  std::set<std::uint32_t> map_pages_;
};

void expect_map(MapPages& maps, UsageMapPointer where, const std::vector<std::uint32_t>& pages,
                const std::string& what) {
  if (where.raw() == 0) return;  // the source kept no map there either
  // Compares the whole lists, so a missing page, an extra one and a different order all fail.
  if (maps.read(where).pages != pages) mismatch("the usage map of " + what + " lists other pages than were written");
}

void account_table(const CompactedTable& table, const TableDef& out_def, PageLedger& ledger, MapPages& maps) {
  if (out_def.pages != table.definition_pages) mismatch(label(table.def) + "'s definition lies elsewhere than it was written");
  std::string name = label(table.def);
  ledger.claim_all(out_def.pages, name + "'s definition");
  ledger.claim_all(table.data_pages, name + "'s rows");
  expect_map(maps, out_def.owned_pages, table.data_pages, name);
  // Only the last data page is expected in the free-space map; a table without data pages is
  // expected to list none.
  std::vector<std::uint32_t> last;
  if (!table.data_pages.empty()) last.push_back(table.data_pages.back());
  expect_map(maps, out_def.free_space_pages, last, name + " (free space)");
  for (std::size_t i = 0; i < out_def.real_indexes.size(); ++i) {
    const RealIndex& index = out_def.real_indexes[i];
    std::string what = "index " + std::to_string(i) + " of " + name;
    if (index.first_page != table.index_roots[i]) mismatch(what + " names the wrong root page");
    ledger.claim_all(table.index_pages[i], what);
    expect_map(maps, index.owned_pages, table.index_pages[i], what);
  }
  // These pages are claimed from the compaction's own record, not from the maps, so that a column
  // whose map pointer is zero, skipped further down, still has its pages accounted for.
  for (const auto& [column, pages] : table.long_value_pages) {
    ledger.claim_all(pages, "the long values of column " + std::to_string(column) + " of " + name);
  }
  // `usable` and `columns` grow together, so listed[i] below belongs to usable[i]. Their order
  // matters too: long_value_map_pages gives the pages of unnamed columns to the first one.
  std::vector<const ColumnUsageMaps*> usable;
  std::vector<std::uint16_t> columns;
  for (const ColumnUsageMaps& column : out_def.column_usage_maps) {
    const std::string what = "the long values of column " + std::to_string(column.column_number) + " of " + name;
    expect_map(maps, column.free_space_pages, {}, what + " (free space)");
    if (column.owned_pages.raw() == 0) continue;
    usable.push_back(&column);
    columns.push_back(column.column_number);
  }
  const std::vector<std::vector<std::uint32_t>> listed = long_value_map_pages(table.long_value_pages, columns);
  for (std::size_t i = 0; i < usable.size(); ++i)
    expect_map(maps, usable[i]->owned_pages, listed[i],
               "the long values of column " + std::to_string(usable[i]->column_number) + " of " + name);
}

// Every table's catalog row names its new definition; no catalog row names
// a definition the compaction did not write; every foreign key names a
// table of the file.
void verify_identities(const DatabaseFile& compacted, const std::vector<CompactedTable>& tables,
                       const std::map<std::uint32_t, TableDef>& definitions) {
  // Both directions are checked against this map: catalog rows must lead to a written table of the
  // same name, and written tables must be named by some row. The catalog's own table is exempt
  // from the name comparison and from needing a row.
  std::map<std::uint32_t, std::string> written;  // new id -> name
  for (const CompactedTable& t : tables) written[t.new_id()] = t.def.name;
  std::set<std::uint32_t> named;
  for (const CatalogEntry& e : compacted.catalog()) {
    if (!e.has_definition()) continue;
    auto found = written.find(e.table_page());
    if (found == written.end())
      mismatch("the catalog names table \"" + e.name + "\" by id " + std::to_string(e.id) + ", which no table has");
    if (found->second != e.name && e.table_page() != kCatalogTableDefPage)
      mismatch("the catalog gives id " + std::to_string(e.id) + " to \"" + e.name + "\", but it is \"" + found->second + "\"'s");
    named.insert(e.table_page());
  }
  for (const auto& [id, name] : written)
    if (id != kCatalogTableDefPage && named.count(id) == 0) mismatch("no catalog row names table \"" + name + "\"");
  for (const auto& [id, def] : definitions)
    for (const LogicalIndex& li : def.logical_indexes)
      if (li.related_table_page != 0 && written.count(li.related_table_page) == 0)
        mismatch("a foreign key of table \"" + written.at(id) + "\" names page " +
                 std::to_string(li.related_table_page) + ", which holds no table");
}

}  // namespace

void ReadBackDigests::Table::row_begins(const RowLocation& at, std::span<const std::uint8_t> row) {
  RowDigestFeed(rows).row_begins(make_pointer(at.page, static_cast<std::uint8_t>(at.row)), row);
}
void ReadBackDigests::Table::long_value_begins(std::span<const std::uint8_t> f) { RowDigestFeed(rows).long_value_begins(f); }
void ReadBackDigests::Table::long_value_part(std::span<const std::uint8_t> bytes) { RowDigestFeed(rows).long_value_part(bytes); }
void ReadBackDigests::Table::long_value_ends() { RowDigestFeed(rows).long_value_ends(); }
void ReadBackDigests::Table::row_ends() { RowDigestFeed(rows).row_ends(); }
bool ReadBackDigests::Table::keys_proven_elsewhere(std::size_t index) const {
  return index < keys_follow_rows.size() && keys_follow_rows[index];
}

void ReadBackDigests::Table::index_entry(std::size_t index, const IndexEntry& e) {
  if (index >= indexes.size()) indexes.resize(index + 1);
  add_index_entry(indexes[index], e.key, make_pointer(e.row.page, static_cast<std::uint8_t>(e.row.row)));
}

ReadBackDigests::ReadBackDigests(const std::vector<CompactedTable>& tables) {
  for (const CompactedTable& t : tables) tables_[t.new_id()].keys_follow_rows = t.keys_follow_rows;
}

TableReadObservers ReadBackDigests::observers() {
  return [this](const TableDef& table) -> TableReadObserver* {
    auto found = tables_.find(table.first_page);
    if (found == tables_.end()) return nullptr;
    // A table checked again is digested again from its start.
    std::vector<bool> keys_follow_rows = std::move(found->second.keys_follow_rows);
    found->second = Table{};
    found->second.keys_follow_rows = std::move(keys_follow_rows);
    found->second.read = true;
    return &found->second;
  };
}

const ReadBackDigests::Table* ReadBackDigests::of(std::uint32_t new_id) const {
  auto found = tables_.find(new_id);
  return found == tables_.end() ? nullptr : &found->second;
}

void verify_compaction(const DatabaseFile& compacted, const std::vector<CompactedTable>& tables, const TableIdMap& ids,
                       const ReadBackDigests& read_back, const SalvagePlan& source, const SalvagePlan& closing) {
  const std::uint32_t page_count = compacted.pages().page_count();
  if (compacted.pages().file_size() != static_cast<std::uint64_t>(page_count) * compacted.pages().page_size()) {
    mismatch("its size is not a whole number of pages");
  }
  PageLedger ledger(page_count);
  ledger.claim(0, "the header");
  ledger.claim(kGlobalUsageMapPage, "the global usage map");
  MapPages maps(compacted, ledger);

  std::map<std::uint32_t, TableDef> definitions;  // by new id
  for (const CompactedTable& table : tables) {
    TableDef out_def = compacted.load_table_def(table.new_id());
    out_def.name = table.def.name;
    const ReadBackDigests::Table* read = read_back.of(table.new_id());
    if (read == nullptr || !read->read) mismatch(label(table.def) + " was not read back");
    compare_rows(table, *read, out_def);
    compare_indexes(table, *read, out_def);
    compare_order_sums(table, out_def, source, closing);
    account_table(table, out_def, ledger, maps);
    definitions.emplace(table.new_id(), std::move(out_def));
  }
  if (ids.find(kCatalogTableDefPage) != std::optional<std::uint32_t>(kCatalogTableDefPage))
    mismatch("the catalog's definition is not on page 2");
  verify_identities(compacted, tables, definitions);
  UsageMap global = compacted.global_usage_map();
  ledger.claim_all(global.map_pages, "the global usage map's pages");
  std::vector<std::uint32_t> free_inside;
  for (std::uint32_t p : global.pages)
    if (p < page_count) free_inside.push_back(p);
  ledger.claim_all(free_inside, "the free pages");
  ledger.require_complete();
}

}  // namespace mervane::jet
