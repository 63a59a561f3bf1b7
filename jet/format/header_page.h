#pragma once
// The header page (page 0) of a new database: the engine's name, the
// format version, and inside the RC4-masked stretch the code page, a zero
// database key (no encryption), an empty password and the default sort
// order; Jet 4 also keeps the creation date there, and masks its password
// field with the date's whole days. The sample builder writes it, and a
// compaction writes it in place of a header that was destroyed.

#include <cstdint>
#include <vector>

#include "jet/format/format.h"

namespace mervane::jet {

inline constexpr std::uint16_t kWindows1252 = 1252;
inline constexpr std::uint16_t kGeneralSortOrderId = 0x0409;  // 1033, version 0

// `created`: days since 1899-12-30. The page comes back masked, as stored.
std::vector<std::uint8_t> build_header_page(JetVersion version, double created,
                                            std::uint16_t sort_order = kGeneralSortOrderId,
                                            std::uint16_t code_page = kWindows1252);

}  // namespace mervane::jet
