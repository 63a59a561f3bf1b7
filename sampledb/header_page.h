#pragma once
// The header page of a sample database: the engine's (jet/format), with
// what it says about text collation for the builder's index keys.

#include "jet/format/header_page.h"
#include "jet/key/index_key.h"

namespace mervane::jet::sampledb {

using jet::build_header_page;

// What that header says about text collation, for the index keys.
KeyContext header_key_context(JetVersion version);

}  // namespace mervane::jet::sampledb
