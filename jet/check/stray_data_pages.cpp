#include "jet/check/stray_data_pages.h"

#include <algorithm>
#include <iterator>

#include "jet/check/index_check.h"
#include "jet/check/table_check.h"
#include "jet/format/table_id_columns.h"
#include "jet/read/row_salvage.h"

namespace mervane::jet::integrity {

// A data page names its table (the definition's page) in its header. One
// in use that no page map lists, though it names a table of the catalog
// and holds live rows, may have been lost by that table's map (zeroed or
// garbled): settle_stray_pages tells when it was. Its rows are then the
// table's, and a repair brings them back, with the table's indexes
// rebuilt to hold them. Pages the global usage
// map has free are a deleted table's leftovers, whose definition page a
// later table may have taken, and pages of no live row hold nothing to
// bring back: both stay unowned. The catalog's lost pages are read back
// before any table is found through it (check_catalog); any found only
// here cannot be, and are listed as lost.
void StrayDataPages::adopt_stray_data_pages() {
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::size_t>>> stray;  // (page, live slots) by table
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t p = 1; p < c_.page_count_; ++p) {
    if (c_.owner_[p] != -1 || c_.free_.count(p) != 0) continue;
    c_.db_->pages().read_page(p, bytes);
    if (bytes[0] != page_type::kData || is_lval_page(bytes)) continue;
    const std::uint32_t table = get_u32(bytes.data() + data_page::kTableDefPage);
    const auto found = c_.plan().tables.find(table);
    if (found == c_.plan().tables.end() || !found->second.readable) continue;
    if (const std::size_t live = live_slots(bytes, p); live > 0) stray[table].emplace_back(p, live);
  }
  for (const auto& [table, pages] : stray) settle_stray_pages(table, pages);
}

// The engine leaves pages it took out of a map with rows on them that it
// no longer counts, and those rows must not come back. Pages the table's
// own indexes point at, or that its free-space map lists, are its lost
// pages. The others are too where the table's count lacks at least the
// rows they hold; where it lacks fewer, some of them may be, and cannot
// be told from the rest: they are listed as lost.
void StrayDataPages::settle_stray_pages(std::uint32_t table, const std::vector<std::pair<std::uint32_t, std::size_t>>& pages) {
  const auto pointed = c_.pointed_at_.find(table);
  const auto listed = c_.free_listed_.find(table);
  auto known = [&](std::uint32_t p) {
    return (pointed != c_.pointed_at_.end() && pointed->second.count(p) != 0) ||
           (listed != c_.free_listed_.end() && listed->second.count(p) != 0);
  };
  std::vector<std::uint32_t> adopt, rest;
  std::size_t adopted_rows = 0, rest_rows = 0;
  for (const auto& [p, live] : pages) {
    if (known(p)) {
      adopt.push_back(p);
      adopted_rows += live;
    } else {
      rest.push_back(p);
      rest_rows += live;
    }
  }
  const auto short_by = c_.rows_short_.find(table);
  const std::size_t lacking =
      short_by == c_.rows_short_.end() ? 0 : short_by->second.by - std::min(short_by->second.by, adopted_rows);
  if (!rest.empty() && rest_rows <= lacking) {
    adopt.insert(adopt.end(), rest.begin(), rest.end());
    std::sort(adopt.begin(), adopt.end());
    rest.clear();
  }
  if (table == kCatalogTableDefPage) {
    if (!adopt.empty()) report_lost_catalog_pages(adopt);
    return;
  }
  if (!adopt.empty()) adopt_pages(c_.plan().tables.at(table), adopt);
  if (rest.empty() || lacking == 0) return;
  RowsShort rows = short_by->second;
  rows.found += adopted_rows;
  report_unclaimed_pages(c_.plan().tables.at(table), rest, rest_rows, rows);
}

std::size_t StrayDataPages::live_slots(std::span<const std::uint8_t> bytes, std::uint32_t p) const {
  try {
    const std::vector<RowSlot> slots = read_row_slots_salvaging(c_.version_, bytes, p);
    return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const RowSlot& s) { return !s.deleted; }));
  } catch (const Failure&) {
    return 0;
  }
}

void StrayDataPages::report_unclaimed_pages(const TableSalvage& salvage, const std::vector<std::uint32_t>& pages,
                            std::size_t live_slots, const RowsShort& rows) {
  const std::string& name = salvage.entry.name;
  c_.damage(name, "it counts " + std::to_string(rows.counted) + " rows but " + std::to_string(rows.found) +
                   " are found, and data pages that name it hold " + std::to_string(live_slots) +
                   " live rows its page map does not list (" + join_pages(pages) +
                   "), which cannot be told from rows the engine left behind");
  c_.lose(LossKind::Page, name, "table \"" + name + "\" counts " + std::to_string(rows.counted) + " rows but " +
                                 std::to_string(rows.found) + " were found; pages " + join_pages(pages) +
                                 ", which its page map does not list, may hold the others, and are left out");
}

void StrayDataPages::report_lost_catalog_pages(const std::vector<std::uint32_t>& pages) {
  const std::string name(kCatalogName);
  c_.damage(name, "its page map leaves out data pages that name it and hold live rows: " + join_pages(pages));
  c_.lose(LossKind::Page, name, "the catalog's page map leaves out data pages that hold catalog rows (" + join_pages(pages) +
                                 "); the objects those rows name are lost, but for tables kept under names of their own");
}

void StrayDataPages::adopt_pages(TableSalvage& salvage, const std::vector<std::uint32_t>& pages) {
  TableDef t;
  try {
    t = salvage.rebuilt_definition ? *salvage.rebuilt_definition : c_.db_->load_table_def(salvage.entry.table_page());
  } catch (const Failure&) {
    return;
  }
  t.name = salvage.entry.name;
  c_.observer_ = nullptr;
  c_.damage(t.name, "its page map leaves out " + std::to_string(pages.size()) + " data pages that name the table and "
                 "hold live rows (" + join_pages(pages) + "); their rows are brought back and its indexes rebuilt");
  TableSalvage adopted = salvage;
  adopted.data_pages = pages;
  c_.adopting_ = true;
  const std::vector<RowLocation> live = TableCheck(c_).check_rows(t, adopted);
  c_.adopting_ = false;
  c_.report_.rows_checked += live.size();
  std::vector<std::uint32_t> all;
  std::merge(salvage.data_pages.begin(), salvage.data_pages.end(), pages.begin(), pages.end(), std::back_inserter(all));
  adopted.data_pages = std::move(all);
  for (const RealIndex& index : t.real_indexes) adopted.rebuilt_indexes.insert(index.number);
  salvage = std::move(adopted);
  IndexCheck(c_).check_rebuilt_unique_indexes(t, salvage);
}

}  // namespace mervane::jet::integrity
