#pragma once
// Compares a freshly compacted file with what the compaction wrote before
// the compaction may call itself done: every table's rows (stored bytes,
// long values included, in the same order, at the places the compaction
// put them) and index entries, as the closing check read them back; stored
// row counts equal to the live rows, usage maps listing exactly the pages
// written for them, every page of the file accounted for exactly once, no
// unique index with two entries of one key, and the ids: every table's
// catalog row names its new definition, and every foreign key a table of
// the file. Any difference throws Failure 3049.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/compact/table_compaction.h"
#include "jet/compact/table_id_map.h"
#include "jet/read/database_file.h"

namespace mervane::jet {

// The compacted file's rows and index entries as the closing check reads
// them, digested table by table: handed to the check as its observers, so
// that the file is read back once for the check and the verification.
// Each table is told from one thread; different tables from several at
// once, each into a digest of its own made before the check begins.
class ReadBackDigests {
 public:
  // What the check read of one table.
  class Table final : public TableReadObserver {
   public:
    bool read = false;  // the check began the table
    SequenceDigest rows;
    std::vector<SequenceDigest> indexes;  // per real index

    void row_begins(const RowLocation& at, std::span<const std::uint8_t> row) override;
    void long_value_begins(std::span<const std::uint8_t> field) override;
    void long_value_part(std::span<const std::uint8_t> bytes) override;
    void long_value_ends() override;
    void row_ends() override;
    void index_entry(std::size_t index, const IndexEntry& entry) override;
    bool keys_proven_elsewhere(std::size_t index) const override;

    std::vector<bool> keys_follow_rows;  // as the compaction wrote the table
  };

  // One digest per table written, by its new id.
  explicit ReadBackDigests(const std::vector<CompactedTable>& tables);

  TableReadObservers observers();
  // nullptr for a table that was not written.
  const Table* of(std::uint32_t new_id) const;

 private:
  std::map<std::uint32_t, Table> tables_;
};

// `tables` carry the digests of the rows and index entries the compaction
// wrote; `read_back` those the closing check took of the file, which found
// it clean; `ids` maps the source's table ids to the new ones. `source` is
// the plan of the source's full check and `closing` that of the closing
// check: the keys of an index whose entries follow its rows are proven by
// their entry order sums.
void verify_compaction(const DatabaseFile& compacted, const std::vector<CompactedTable>& tables, const TableIdMap& ids,
                       const ReadBackDigests& read_back, const SalvagePlan& source, const SalvagePlan& closing);

}  // namespace mervane::jet
