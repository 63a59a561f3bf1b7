#pragma once
// Encodes one row the way the page readers crack it (jet/row_reader.cpp):
// the column count, the fixed part at each fixed column's offset, the
// variable values, then from the end backwards the null mask, the
// variable-column count and the variable-offset table (Jet 3: one-byte
// offsets with the jump table for rows past 256 bytes). Long values arrive
// already stored: the caller hands back their field (12 bytes, plus the
// bytes of an inline value).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

// Stores a memo or OLE value and returns its field.
using StoreLongValue = std::function<std::vector<std::uint8_t>(const Column& column, std::span<const std::uint8_t> bytes)>;

// Bytes a fixed column of `type` takes in a row (Boolean: none, it lives in
// the null mask).
std::size_t fixed_width(ColumnType type);

// The bytes of a non-long value in a row. Throws Failure for a type the
// builder does not write.
std::vector<std::uint8_t> encode_value(JetVersion version, const Column& column, const Value& value);

// `columns`: every column the rows know, deleted ones included, indexed by
// Column::number. `values`: one per column, same order. `columns_in_row`:
// how many column numbers the row holds (fewer for rows written before a
// column was added).
std::vector<std::uint8_t> encode_row(JetVersion version, const std::vector<Column>& columns,
                                     std::size_t columns_in_row, const std::vector<Value>& values,
                                     const StoreLongValue& store);

}  // namespace mervane::jet
