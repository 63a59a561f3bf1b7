#pragma once
// The header page (page 0) of a new database: the engine's name, the
// format version, and inside the RC4-masked stretch the code page, a zero
// database key (no encryption), an empty password and the default sort
// order (General); Jet 4 also keeps the creation date there, and masks its
// password field with the date's whole days.

#include <cstdint>
#include <vector>

#include "jet/format/format.h"
#include "jet/key/index_key.h"

namespace mervane::jet::sampledb {

// `created`: days since 1899-12-30. The page comes back masked, as stored.
std::vector<std::uint8_t> build_header_page(JetVersion version, double created);

// What that header says about text collation, for the index keys.
KeyContext header_key_context(JetVersion version);

}  // namespace mervane::jet::sampledb
