// Bloat: see bloat.h.

#include "sampledb/bloat.h"

namespace mervane::jet::sampledb {

namespace {
constexpr std::uint32_t kDeleteDraw = 0;
constexpr std::uint32_t kRewriteDraw = 1;
}  // namespace

RowFate row_fate(const TableSpec& table, const ValueGenerator& generator, std::uint64_t row) {
  RowFate fate;
  fate.deleted = table.delete_share > 0 && generator.chance(row, kDeleteDraw) < table.delete_share;
  fate.rewritten = !fate.deleted && table.rewrite_share > 0 && generator.chance(row, kRewriteDraw) < table.rewrite_share;
  return fate;
}

void DeletedSlots::apply(JetVersion version, std::uint32_t number, std::vector<std::uint8_t>& page) {
  auto found = slots_.find(number);
  if (found == slots_.end()) return;
  const std::size_t table = row_count_offset(version) + 2;
  for (std::uint16_t slot : found->second) {
    std::uint8_t* at = &page[table + 2 * static_cast<std::size_t>(slot)];
    put_u16(at, static_cast<std::uint16_t>(get_u16(at) | kDeletedRowFlags));
  }
  slots_.erase(found);
}

}  // namespace mervane::jet::sampledb
