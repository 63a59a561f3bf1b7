#pragma once
// Names in a Jet database (tables, columns, accounts) are matched without
// regard to case, as the engine does; ASCII letters are folded here, which
// is what the engine's own system names and the callers' names need.
#include <algorithm>
#include <string_view>

namespace mervane::jet {

inline char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

}  // namespace mervane::jet
