/*
 * Converts names between UTF-8 and UTF-16 in two passes each way: a first Win32 call only
 * measures, and a second fills a string of exactly that size.
 */
#include "jet/os/windows/wide_text.h"

#include <windows.h>

namespace mervane::jet::os {

std::wstring wide_from_utf8(const std::string& utf8, std::error_code& ec) {
  ec.clear();
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  // The explicit length means no terminator is counted, so needed is the exact string size. Empty
  // input has to return earlier because the call treats a zero length as an error.
  const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) {
    ec = std::make_error_code(std::errc::illegal_byte_sequence);
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string utf8_from_wide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

}  // namespace mervane::jet::os
