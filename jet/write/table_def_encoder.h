#pragma once
// Writes a table definition from the model (the reverse of
// parse_table_def): the fixed block (row count, autonumber, table type,
// column and index counts, the table's two usage-map pointers), the
// per-index statistics, the column blocks and names, the physical and
// logical index blocks, the index names and the long-value columns' usage
// maps ended by 0xFFFF. The stream is then cut into the first page and
// continuation pages, each continuing at byte 8 and linked by its next-page
// field.

#include <cstdint>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

// The definition as one stream, first page's header included. Columns are
// written in `def.columns` order; `max_columns` and `var_column_slots` as
// they stand in `def`.
std::vector<std::uint8_t> encode_table_def(JetVersion version, const TableDef& def);

// Pages a stream of `length` bytes takes.
std::size_t table_def_page_count(JetVersion version, std::size_t length);

// Cuts the stream into pages numbered `pages` (table_def_page_count long).
std::vector<std::vector<std::uint8_t>> split_table_def(JetVersion version, const std::vector<std::uint8_t>& stream,
                                                       const std::vector<std::uint32_t>& pages);

}  // namespace mervane::jet
