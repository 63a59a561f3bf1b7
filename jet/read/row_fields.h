#pragma once
// Finds where the long-value fields (memo, OLE) of a stored row lie, so that
// the compaction can point them at the long values' new homes without
// touching any other byte of the row. A row ends with its null mask; before
// it the variable-column count and the variable-offset table, read from the
// end backwards (Jet 3 adds a jump table for rows longer than 256 bytes).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

struct LongValueFieldAt {
  std::uint16_t column_number = 0;  // Column::number
  std::size_t offset = 0;           // of the 12-byte field inside the row
  std::size_t length = 0;           // bytes of the column's value (field + inline bytes)
};

// The non-null long-value fields of `row`. Throws Failure 3049 when the
// row's offset table points outside the row.
std::vector<LongValueFieldAt> long_value_fields(JetVersion version, const TableDef& table,
                                                std::span<const std::uint8_t> row);

}  // namespace mervane::jet
