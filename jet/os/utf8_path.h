#pragma once
// Paths are UTF-8 strings throughout the engine and its callers, on every
// system. std::filesystem takes a plain std::string in the system's narrow
// encoding, which on Windows is the ANSI code page rather than UTF-8, so
// a name outside ASCII would name another file there; these conversions say
// the encoding outright and mean the same bytes on POSIX.
#include <filesystem>
#include <string>

namespace mervane::jet::os {

inline std::filesystem::path path_from_utf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace mervane::jet::os
