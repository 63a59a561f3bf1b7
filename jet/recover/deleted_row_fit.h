#pragma once
// Whether a deleted row's bytes still read as a row of a table, and which of
// its values are certain. The row reader cracks the row; on top of what it
// checks, a row fits only when
//   - its column count is one the definition can have had (at least one,
//     at most the most columns its rows ever held) and the null mask's
//     spare bits are clear;
//   - every variable column the row's definition had (a column number
//     below the row's column count) has a place in its offset table, and
//     the variable values lie after the fixed ones, in ascending order,
//     none over another;
// and a value is certain only when its bytes are a value of its type: text
// no longer than its column and valid in its encoding (Windows-1252 text
// holds none of the five bytes that code page leaves undefined, UCS-2 no
// unpaired surrogate, no text a NUL), binary no longer than its column, a date Access can
// hold, a finite number, a long value the row still owns (the caller
// judges that). A column added after the row was written reads as null; a
// column dropped since is simply not read: the row is judged against the
// definition it fits.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

// The value of a present long-value field, or nothing when the long value
// is no longer the row's own.
using OwnLongValue = std::function<std::optional<Value>(const Column& column, std::span<const std::uint8_t> field)>;

struct DeletedRowFit {
  bool frame = false;         // the row's own tables fit the definition
  std::vector<Value> values;  // per column of def.columns (null where not certain)
  std::vector<bool> certain;  // per column
  bool whole() const;
};

DeletedRowFit fit_deleted_row(JetVersion version, const TableDef& def, std::span<const std::uint8_t> row,
                              const OwnLongValue& long_value);

}  // namespace mervane::jet
