/*
 * Looks up each entry's own column first, then merges the pages of unnamed columns into the first
 * list, which is sorted and rid of duplicates; the other lists keep their order.
 */
#include "jet/compact/long_value_map_pages.h"

#include <algorithm>
#include <set>

namespace mervane::jet {

std::vector<std::vector<std::uint32_t>> long_value_map_pages(const PagesByColumn& pages,
                                                             const std::vector<std::uint16_t>& entry_columns) {
  std::vector<std::vector<std::uint32_t>> listed(entry_columns.size());
  if (entry_columns.empty()) return listed;
  const std::set<std::uint16_t> named(entry_columns.begin(), entry_columns.end());
  for (std::size_t i = 0; i < entry_columns.size(); ++i) {
    auto found = pages.find(entry_columns[i]);
    if (found != pages.end()) listed[i] = found->second;
  }
  // With pages {3: [9], 7: [4, 5]} and a single entry for column 3, column 7 is unnamed and the
  // list becomes [4, 5, 9].
  for (const auto& [column, column_pages] : pages)
    if (!named.count(column)) listed.front().insert(listed.front().end(), column_pages.begin(), column_pages.end());
  std::sort(listed.front().begin(), listed.front().end());
  listed.front().erase(std::unique(listed.front().begin(), listed.front().end()), listed.front().end());
  return listed;
}

}  // namespace mervane::jet
