#pragma once
// Copies one table into the compacted file: its live rows byte for byte in
// storage order (deleted rows dropped, overflow rows brought home), its long
// values into fresh pages with the rows' pointers updated, and each of its
// indexes rebuilt from the source's leaf entries with their row pointers
// remapped. What it returns is everything the rest of the compaction needs:
// the pages each structure now owns and where every source row went.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "jet/compact/compaction_digest.h"
#include "jet/read/database_file.h"
#include "jet/write/page_sink.h"

namespace mervane::jet {

struct CompactedTable {
  TableDef def;                                    // as read from the source
  std::vector<std::uint32_t> data_pages;           // ascending
  std::vector<std::uint32_t> index_roots;          // per real index
  std::vector<std::vector<std::uint32_t>> index_pages;
  std::map<std::uint16_t, std::vector<std::uint32_t>> long_value_pages;  // per column number
  std::uint32_t live_rows = 0;
  // Source row (home slot key) -> data pointer in the compacted file, sorted
  // by key. Rows arrive in storage order, so this is an append. Emptied once
  // the table's indexes are rebuilt.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> row_moves;
  // The source's rows and index entries as copied, for the verifier.
  SequenceDigest rows_digest;
  std::vector<SequenceDigest> index_digests;  // per real index

  static std::uint64_t key(const RowLocation& at) { return (static_cast<std::uint64_t>(at.page) << 16) | at.row; }
  // Records that source row `from` now lies at `to`; false when the row
  // was recorded before.
  bool record_move(const RowLocation& from, std::uint32_t to);
  // The new data pointer of a source row; throws 3049 when the row is not live.
  std::uint32_t moved(const RowLocation& at) const;
};

CompactedTable compact_table(const DatabaseFile& source, TableDef def, PageSink& sink);

// The whole index entry as stored: key, then the big-endian row pointer.
std::vector<std::uint8_t> leaf_entry_bytes(const std::vector<std::uint8_t>& key, std::uint32_t data_pointer);
// The same into `bytes`, whose memory is reused.
void fill_leaf_entry(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& key, std::uint32_t data_pointer);

}  // namespace mervane::jet
