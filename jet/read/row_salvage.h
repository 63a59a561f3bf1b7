#pragma once
// Reading a table's rows from a file that may be damaged: each page and
// each row is judged on its own, so that one bad page or row costs only
// itself. The integrity check and the compaction walk rows through this
// one reader, so that they judge damage alike.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/read/database_file.h"

namespace mervane::jet {

struct RowSalvageHandlers {
  // A live row that can be read; returns false to stop the walk.
  std::function<bool(const RowView&)> row;
  // A live slot whose row cannot be read (bounds, overflow pointer).
  std::function<void(const RowLocation& at, const std::string& why)> bad_row;
  // A page that cannot be read as one of the table's data pages.
  std::function<void(std::uint32_t page, const std::string& why)> bad_page;
};

// Walks the live rows on `pages` (in that order), skipping deleted slots
// and following overflow rows. Throws nothing for damage in the file.
void walk_rows_salvaging(const DatabaseFile& db, const TableDef& table, const std::vector<std::uint32_t>& pages,
                         const RowSalvageHandlers& handlers);

// Every data page of the file that names the table as its owner, in page
// order: where a table's rows are found when its page map is unreadable.
std::vector<std::uint32_t> scan_for_data_pages(const DatabaseFile& db, std::uint32_t table_page);

}  // namespace mervane::jet
