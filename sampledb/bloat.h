#pragma once
// Bloat, as a long-lived database collects it. Deleting a row leaves its
// bytes on the page with the slot flagged deleted (the engine sets both top
// bits of the slot's offset) and its long values flagged the same way;
// rewriting a long value leaves the old copy behind as a deleted long-value
// row and stores the new one on a fresh page; dropping a table leaves its
// definition, rows and index pages as they were, marked free in the global
// usage map, with its catalog row deleted. The builder writes each of these
// states directly, deciding row by row from the seed.

#include <cstdint>
#include <map>
#include <vector>

#include "sampledb/database_description.h"
#include "sampledb/value_generator.h"

namespace mervane::jet::sampledb {

struct RowFate {
  bool deleted = false;
  bool rewritten = false;  // its long values were stored twice
};

// What becomes of row `row` of `table`.
RowFate row_fate(const TableSpec& table, const ValueGenerator& generator, std::uint64_t row);

// Slots to flag deleted, per page, applied as each page is written.
class DeletedSlots {
 public:
  void add(std::uint32_t page, std::uint16_t slot) { slots_[page].push_back(slot); }
  // Flags the slots noted for `number` in `page` (a data page) and forgets them.
  void apply(JetVersion version, std::uint32_t number, std::vector<std::uint8_t>& page);
  bool empty() const { return slots_.empty(); }

 private:
  std::map<std::uint32_t, std::vector<std::uint16_t>> slots_;
};

// The slot flag bits the engine sets on a deleted row.
inline constexpr std::uint16_t kDeletedRowFlags = data_page::kDeletedFlag | data_page::kOverflowFlag;

}  // namespace mervane::jet::sampledb
