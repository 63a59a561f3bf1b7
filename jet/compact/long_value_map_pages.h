#pragma once
// Which long-value pages each column-map entry of a compacted definition
// lists. An entry lists the pages of the column it names. The pages of a
// column that no usable entry names (a definition whose map entries were
// damaged and now name other columns) are listed by the first usable entry:
// every long-value page of the table stays listed somewhere, as the
// integrity check asks of every file.

#include <cstdint>
#include <map>
#include <vector>

namespace mervane::jet {

using PagesByColumn = std::map<std::uint16_t, std::vector<std::uint32_t>>;

// `entry_columns` holds the column number of each usable entry (one whose
// page map exists), in definition order. Returns one ascending page list
// per entry.
std::vector<std::vector<std::uint32_t>> long_value_map_pages(const PagesByColumn& pages,
                                                             const std::vector<std::uint16_t>& entry_columns);

}  // namespace mervane::jet
