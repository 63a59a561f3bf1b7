/*
 * Builds fields by appending to the caller's line; commas and line ends are the caller's work.
 */
#include "app/cli/csv.h"

#include "jet/query/value_text.h"

namespace mervane::cli {

void append_csv_quoted(std::string& line, const std::string& text) {
  line.push_back('"');
  for (char c : text) {
    // Doubles an inner quote: a"b is written as "a""b".
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

void append_csv_value(std::string& line, const jet::Value& value) {
  using jet::ValueKind;
  switch (value.kind) {
    // Null adds nothing, whereas append_csv_quoted writes two quotes even for an empty text.
    case ValueKind::Null: return;
    case ValueKind::Text:
    case ValueKind::DateTime:
    case ValueKind::Guid:
    case ValueKind::Binary:
    case ValueKind::Raw: append_csv_quoted(line, jet::value_to_text(value)); return;
    default: line += jet::value_to_text(value); return;
  }
}

}  // namespace mervane::cli
