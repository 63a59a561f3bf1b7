#pragma once
// The sample database: a small business's tables (customers, orders,
// documents with memo and OLE values) with primary keys and indexes on
// integer, date and text columns, scaled to about a chosen file size, and
// optionally bloated the way years of use leave a database: a fifth of the
// rows deleted, some long values rewritten and an archive table dropped.
// An ACE sample (`ace_version` non-zero, see DatabaseSpec) also keeps
// customers' tags in a multi-valued field and documents' files as
// attachments, from Access 2016 on a Large Number column and from 2019 on
// a Date/Time Extended one.

#include <cstdint>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

DatabaseSpec sample_spec(JetVersion version, std::uint64_t target_bytes, std::uint64_t seed, bool bloated,
                         std::uint8_t ace_version = 0);

}  // namespace mervane::jet::sampledb
