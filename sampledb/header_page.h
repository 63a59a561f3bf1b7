#pragma once
// The header page of a sample database: the engine's (jet/format), with
// what it says about text collation for the builder's index keys.

#include <string>

#include "jet/format/header_page.h"
#include "jet/key/index_key.h"

namespace mervane::jet::sampledb {

using jet::build_header_page;

// The sort order that header names: the General order, in the version
// Access 2010 and later make new databases with for an ACE file of theirs
// (`ace_version` 3 and up), else the legacy one.
std::uint32_t header_sort_order(std::uint8_t ace_version);

// The ACE header version of the Access release named by its year ("2007",
// "2010", "2013", "2016", "2019"); 0 for any other text.
std::uint8_t ace_version_of_release(const std::string& year);

// What that header says about text collation, for the index keys.
KeyContext header_key_context(JetVersion version, std::uint8_t ace_version = 0);

}  // namespace mervane::jet::sampledb
