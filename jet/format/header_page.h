#pragma once
// The header page (page 0) of a new database: the engine's name, the
// format version, and inside the RC4-masked stretch the code page, a zero
// database key (no encryption), an empty password and the default sort
// order; Jet 4 also keeps the creation date there, and masks its password
// field with the date's whole days. An ACE header (Access 2007 and later)
// is a Jet 4 one under the ACE engine's name and the Access version's code.
// The sample builder writes it, and a compaction writes it in place of a
// header that was destroyed.

#include <cstdint>
#include <vector>

#include "jet/format/format.h"

namespace mervane::jet {

inline constexpr std::uint16_t kWindows1252 = 1252;
inline constexpr std::uint16_t kGeneralSortOrderId = 0x0409;  // 1033, version 0
// The General order as Access 2010 and later make new databases with it:
// 1033, version 1 (the version in the high byte; version 0 is what they
// call "General - Legacy").
inline constexpr std::uint32_t kGeneral2010SortOrderId = 0x01000000u | kGeneralSortOrderId;

// `created`: days since 1899-12-30; `ace_version`: 0 for a Jet file, else
// the ACE version code (header::is_ace_version), for a Jet 4 `version`
// only. The page comes back masked, as stored.
std::vector<std::uint8_t> build_header_page(JetVersion version, double created,
                                            std::uint32_t sort_order = kGeneralSortOrderId,
                                            std::uint16_t code_page = kWindows1252, std::uint8_t ace_version = 0);

}  // namespace mervane::jet
