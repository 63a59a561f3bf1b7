#pragma once
// MSysCompactError: the system table in which a compaction that lost
// something lists each loss, one row per loss, as the desktop engine's
// compaction does (columns ErrorCode, ErrorDescription, ErrorRecid,
// ErrorTable). A file that already holds one keeps it, and new losses are
// added to it; otherwise a compaction with losses makes one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/check/salvage_plan.h"
#include "jet/format/model.h"

namespace mervane::jet {

inline constexpr std::string_view kCompactErrorTable = "MSysCompactError";

// The definition of a new MSysCompactError table (its page fields empty).
TableDef compact_error_definition(JetVersion version);

// One row per loss, a value per column of `table` (matched by name, so that
// an existing table with other columns takes what it has room for).
std::vector<std::vector<Value>> compact_error_rows(const TableDef& table, const std::vector<Loss>& losses);

// The catalog row that names a new MSysCompactError table: a system table
// with id `table_id` under the tables' container `parent_id`, owned as
// `like` (the catalog's own row) is. A value per column of `catalog`.
std::vector<Value> compact_error_catalog_row(const TableDef& catalog, const std::vector<Value>& like,
                                             std::uint32_t table_id, double now);

}  // namespace mervane::jet
