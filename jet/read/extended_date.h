#pragma once
// Date/Time Extended values (ACE, Access 2019 on): a fixed 42-byte column
// of ASCII text, "DDDDDDDDDDDDDDDDDDD:SSSSSSSSSSSS" + "FFFFFFF:P" and a
// NUL: days since 0001-01-01 (19 digits), seconds into the day (12),
// the fraction of the second in units of 100 ns (7), and the precision
// the column shows. doc/jet-format.md describes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mervane::jet {

inline constexpr std::size_t kExtendedDateSize = 42;

// The value as "YYYY-MM-DD hh:mm:ss.fffffff"; std::nullopt when the bytes
// are not the stored form (the caller keeps them as they are).
std::optional<std::string> extended_date_text(std::span<const std::uint8_t> stored);

}  // namespace mervane::jet
