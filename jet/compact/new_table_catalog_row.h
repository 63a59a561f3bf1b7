#pragma once
// The catalog row of a table the compaction names anew (MSysCompactError,
// a table whose own row was lost): a table with id `table_id`, `name` and
// `flags`, under the tables' container and owned as `like` (the catalog's
// own row) is, created and updated `now`. A value per column of `catalog`.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/format/model.h"
#include "jet/read/row_fields.h"

namespace mervane::jet {

std::vector<Value> new_table_catalog_row(const TableDef& catalog, const std::vector<Value>& like, std::uint32_t table_id,
                                         const std::string& name, std::uint32_t flags, double now);

}  // namespace mervane::jet
