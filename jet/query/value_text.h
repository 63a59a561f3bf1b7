#pragma once
// Text forms of decoded values, used by the command-line export and by the
// tests that compare with independent readers:
//   Boolean 1/0; integers in decimal; Money with four decimals; Float and
//   Double in their shortest round-trip form; DateTime "YYYY-MM-DD hh:mm:ss";
//   Text as UTF-8; Binary/OLE/Raw as uppercase hex; Guid "{8-4-4-4-12}";
//   Numeric in decimal with its scale. Null is the empty string.
#include <string>

#include "jet/format/model.h"

namespace mervane::jet {

std::string value_to_text(const Value& value);
// Days since 1899-12-30 (fraction: time of day) as "YYYY-MM-DD hh:mm:ss".
std::string format_jet_date(double days);

}  // namespace mervane::jet
