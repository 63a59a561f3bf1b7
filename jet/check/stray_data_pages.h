#pragma once
// Data pages a page map leaves out: pages in use that no page map lists but
// that name a table of the catalog and hold live rows, given back to their
// table (its rows read, its indexes rebuilt) where the table lost them, and
// listed as lost where that cannot be told.

#include "jet/check/check_context.h"

namespace mervane::jet::integrity {

class StrayDataPages {
 public:
  explicit StrayDataPages(CheckContext& context) : c_(context) {}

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
  void adopt_stray_data_pages();

 private:
  // The engine leaves pages it took out of a map with rows on them that it
  // no longer counts, and those rows must not come back. Pages the table's
  // own indexes point at, or that its free-space map lists, are its lost
  // pages. The others are too where the table's count lacks at least the
  // rows they hold; where it lacks fewer, some of them may be, and cannot
  // be told from the rest: they are listed as lost.
  void settle_stray_pages(std::uint32_t table, const std::vector<std::pair<std::uint32_t, std::size_t>>& pages);
  std::size_t live_slots(std::span<const std::uint8_t> bytes, std::uint32_t p) const;
  void report_unclaimed_pages(const TableSalvage& salvage, const std::vector<std::uint32_t>& pages,
                              std::size_t live_slots, const RowsShort& rows);
  void report_lost_catalog_pages(const std::vector<std::uint32_t>& pages);
  void adopt_pages(TableSalvage& salvage, const std::vector<std::uint32_t>& pages);

  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
