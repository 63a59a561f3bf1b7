#pragma once
// Copies one table into the compacted file, as the salvage plan says:
//   rows         the live rows byte for byte in storage order; rows the plan
//                leaves out are skipped, long values it cannot read become
//                null, overflow rows come home, and in tables of ids every
//                table id is renumbered; then the rows the compaction adds
//                (losses to MSysCompactError, its catalog row);
//   long values  rewritten into fresh pages, the rows' pointers updated;
//   indexes      copied from the source's leaf entries with their row
//                pointers renumbered, where those entries are sound and
//                their keys unchanged; otherwise rebuilt from the rows with
//                keys computed by the key encoder. A unique index keeps
//                its flag unless the plan takes it away; a rebuilt one
//                whose rows share a key is marked for the verifier.
// Every page the table takes is numbered and written through the sink; the
// data and index pages name the table by its new id.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/check/salvage_plan.h"
#include "jet/compact/compaction_digest.h"
#include "jet/compact/table_id_map.h"
#include "jet/key/index_key.h"
#include "jet/read/database_file.h"
#include "jet/write/page_sink.h"

namespace mervane::jet {

struct TableJob {
  TableDef def;                                // as read from the source, or made by the compaction
  const TableSalvage* salvage = nullptr;       // what the check decided; nullptr: no rows in the source
  std::vector<std::uint32_t> definition_pages; // its pages in the new file; the first is its new id
  std::vector<std::vector<Value>> extra_rows;  // rows to add, a value per column of def.columns
  // Long values of the added rows longer than a few bytes go to long-value
  // pages of the table's own (else every one is kept in its row).
  bool extra_long_values_in_pages = false;
  bool renumbers_ids = false;                  // its rows hold table ids
};

struct CompactedTable {
  TableDef def;                                    // as read from the source, or made
  std::vector<std::uint32_t> definition_pages;
  std::vector<std::uint32_t> data_pages;           // ascending
  std::vector<std::uint32_t> index_roots;          // per real index
  std::vector<std::vector<std::uint32_t>> index_pages;
  std::map<std::uint16_t, std::vector<std::uint32_t>> long_value_pages;  // per column number
  std::uint32_t live_rows = 0;
  std::set<int> unique_dropped;                    // real indexes that lose their unique flag, as the plan says
  // Real indexes rebuilt with two entries of one key and no null in it:
  // the verifier refuses a file whose such index is still unique.
  std::set<int> shared_keys;
  // The rows and index entries as written, for the verifier.
  SequenceDigest rows_digest;
  std::vector<SequenceDigest> index_digests;       // per real index
  // Per real index: its entries are the source's, copied with their rows,
  // and the rows are the source's live rows, every one, as they stand and
  // in their order. Such an index's entries point at the rows they did,
  // place for place, and the verifier proves its keys from the source
  // check's by that order (SalvagePlan's entry order sums), so the closing
  // check need not compute them again.
  std::vector<bool> keys_follow_rows;

  std::uint32_t new_id() const { return definition_pages.front(); }
};

CompactedTable compact_table(const DatabaseFile& source, const TableJob& job, const TableIdMap& ids,
                             const KeyContext& keys, PageSink& sink);

// The whole index entry as stored: key, then the big-endian row pointer.
std::vector<std::uint8_t> leaf_entry_bytes(const std::vector<std::uint8_t>& key, std::uint32_t data_pointer);
// The same into `bytes`, whose memory is reused.
void fill_leaf_entry(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& key, std::uint32_t data_pointer);

}  // namespace mervane::jet
