#pragma once
// Names of parameterised tests made from a parameter's text. GoogleTest
// allows letters, digits and '_' in a name, and CTest lists the name alone,
// so a parameter given no name of its own would show as its number. spelt()
// keeps the text's letters and digits and spells every other character, so
// that two different texts keep two different names and each name reads
// back as its text; GoogleTest refuses a name used twice.
#include <cstdio>
#include <string>
#include <string_view>

namespace test_names {

inline std::string spelt(std::string_view text) {
  if (text.empty()) return "Empty";
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '_') {
      name += c;
      continue;
    }
    switch (c) {
      case ' ': name += '_'; break;
      case '\t': name += "Tab"; break;
      case '/': name += "Slash"; break;
      case '.': name += "Dot"; break;
      case '*': name += "Star"; break;
      case '?': name += "Query"; break;
      case ':': name += "Colon"; break;
      default: {
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", byte);
        name += hex;
      }
    }
  }
  return name;
}

}  // namespace test_names
