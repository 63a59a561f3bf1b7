// Header page of a sample database: see header_page.h.

#include "sampledb/header_page.h"

namespace mervane::jet::sampledb {

KeyContext header_key_context(JetVersion version) { return KeyContext{version, kGeneralSortOrderId, kWindows1252}; }

}  // namespace mervane::jet::sampledb
