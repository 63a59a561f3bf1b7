#pragma once
// Indexes: the key each row calls for in each index, summed as the rows are
// read; every index tree walked, its pages claimed and its entries tallied
// against the live rows; and a unique index rebuilt from the salvaged rows
// checked for keys it would hold twice.

#include <set>
#include <string>
#include <vector>

#include "jet/check/check_context.h"
#include "jet/check/index_entry_tally.h"

namespace mervane::jet::integrity {

class IndexCheck {
 public:
  explicit IndexCheck(CheckContext& context) : c_(context) {}

  // A column's value as an index keys it. A Memo can be indexed (on its
  // first 255 characters), so its value is read; one that cannot be read
  // keys as null, as a compaction empties it.
  Value keyed_value(const Column& c, const Field& f) const;
  // Adds the row's entry of each index to that index's sum of the keys the
  // rows call for.
  void add_keys(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields);
  void check_index(const TableDef& t, const RealIndex& index, const std::vector<RowLocation>& live,
                   TableSalvage& salvage);
  // A unique index rebuilt from the salvaged rows may find two of them
  // sharing a key (one of a pair the damaged index kept apart). No row is
  // dropped for it: the index loses its unique flag, and the loss is listed.
  void check_rebuilt_unique_indexes(const TableDef& t, TableSalvage& salvage);
  std::string index_name(const TableDef& t, const RealIndex& index);

 private:
  // Every page of the tree, level by level, sibling links included.
  void walk_index_tree(std::uint32_t root, std::set<std::uint32_t>& pages);
  // Reports entries that disagree with the live rows; true when there are
  // any (the index is then rebuilt from the rows).
  bool entries_disagree(const TableDef& t, const RealIndex& index, const std::string& what,
                        const IndexEntryTally& entries);

  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
