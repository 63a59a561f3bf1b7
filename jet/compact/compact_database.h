#pragma once
// The compaction of a whole database: see compact_database.cpp for the
// algorithm, its costs and why it is safe. DBEngine::CompactDatabase
// (jet/dao) holds the source exclusively around this call.

#include <string>

namespace mervane::jet {

// Compacts `source` into the new file `destination`, which must not exist.
// The source is only read. Throws Failure (core/failure.h) on any failure;
// the destination then does not exist.
void compact_database(const std::string& source, const std::string& destination);

}  // namespace mervane::jet
