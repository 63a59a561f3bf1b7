#pragma once
// CSV in the shape of mdb-export's defaults: comma-separated, a header line
// of column names, text-like values (text, memo, dates, GUIDs, binary) in
// double quotes with quotes doubled, numbers bare, null as nothing.
#include <string>

#include "jet/format/model.h"

namespace mervane::cli {

void append_csv_quoted(std::string& line, const std::string& text);
void append_csv_value(std::string& line, const jet::Value& value);

}  // namespace mervane::cli
