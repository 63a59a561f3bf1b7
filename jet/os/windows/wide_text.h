#pragma once
// Windows takes and gives names as UTF-16; the engine speaks UTF-8.
#include <string>
#include <system_error>

namespace mervane::jet::os {

// UTF-16 for a UTF-8 string; bytes that are not UTF-8 are an error
// (std::errc::illegal_byte_sequence) rather than a silently different name.
std::wstring wide_from_utf8(const std::string& utf8, std::error_code& ec);
// UTF-8 for UTF-16 (a lone surrogate becomes U+FFFD).
std::string utf8_from_wide(const std::wstring& wide);

}  // namespace mervane::jet::os
