/*
 * Decides whether two salvage plans agree: plan-wide fields first, then the tables pair by pair,
 * stopping at the first difference.
 */
#include "jet/check/salvage_plan.h"

namespace mervane::jet {

namespace {

bool same_table(const TableSalvage& a, const TableSalvage& b) {
  // rebuilt_pages is left out because the compaction reads it only beside a rebuilt_definition,
  // which already makes the answer false.
  return !a.rebuilt_definition && !b.rebuilt_definition && a.entry == b.entry && a.readable == b.readable &&
         a.data_pages == b.data_pages && a.left_out == b.left_out && a.nulled_long_values == b.nulled_long_values &&
         a.repaired_table_ids == b.repaired_table_ids && a.restored_table_types == b.restored_table_types &&
         a.rebuilt_indexes == b.rebuilt_indexes && a.no_longer_unique == b.no_longer_unique;
}

}  // namespace

bool same_salvage(const SalvagePlan& a, const SalvagePlan& b) {
  if (a.catalog_readable != b.catalog_readable || a.text_keys_letters_apart != b.text_keys_letters_apart ||
      a.catalog != b.catalog || a.losses != b.losses || a.tables.size() != b.tables.size())
    return false;
  // Equal sizes, tested above, keep bi inside its map; both run in page order, so tables {2, 5}
  // and {2, 7} part at the second key.
  for (auto ai = a.tables.begin(), bi = b.tables.begin(); ai != a.tables.end(); ++ai, ++bi)
    if (ai->first != bi->first || !same_table(ai->second, bi->second)) return false;
  return true;
}

}  // namespace mervane::jet
