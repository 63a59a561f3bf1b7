// Data pages: a header, a table of 2-byte row offsets growing down from the
// header, and rows packed from the end of the page upwards. Row i runs from
// its own offset to the offset of the row stored just above it (row 0 to
// the end of the page). A damaged offset spoils only its own row: the end
// of a row is the lowest sound offset above its start.
#include "jet/format/byte_reader.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

std::vector<RowSlot> read_row_slots_salvaging(JetVersion version, std::span<const std::uint8_t> page,
                                              std::uint32_t page_number) {
  std::vector<RowSlot> slots;
  read_row_slots_salvaging_into(version, page, page_number, slots);
  return slots;
}

void read_row_slots_salvaging_into(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number,
                                   std::vector<RowSlot>& slots) {
  // Named only when it is damaged: every row and long-value page a walk
  // meets comes through here.
  const auto where = [page_number] { return "data page " + std::to_string(page_number); };
  if (page.empty() || page[0] != page_type::kData) throw_corrupt(where() + " is not a data page");
  const std::size_t count_at = row_count_offset(version);
  if (count_at + 2 > page.size()) throw_corrupt(where() + " is cut short");
  const std::uint16_t count = get_u16(&page[count_at]);
  const std::size_t table_end = count_at + 2 + 2 * static_cast<std::size_t>(count);
  if (table_end > page.size()) throw_corrupt(where() + " claims " + std::to_string(count) + " rows, more than fit");
  slots.assign(count, RowSlot{});
  std::size_t end = page.size();  // the lowest sound start seen so far
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t raw = get_u16(&page[count_at + 2 + 2 * static_cast<std::size_t>(i)]);  // inside table_end
    RowSlot& slot = slots[i];
    slot.deleted = (raw & data_page::kDeletedFlag) != 0;
    slot.overflow = (raw & data_page::kOverflowFlag) != 0;
    const std::size_t start = raw & data_page::kOffsetMask;
    if (start < table_end || start > end) {
      // A deleted slot may keep stale bounds: it just holds nothing.
      slot.damaged = !slot.deleted;
      slot.start = slot.end = static_cast<std::uint16_t>(end);
      continue;
    }
    slot.start = static_cast<std::uint16_t>(start);
    slot.end = static_cast<std::uint16_t>(end);
    end = start;
  }
}

std::vector<RowSlot> read_row_slots(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number) {
  std::vector<RowSlot> slots = read_row_slots_salvaging(version, page, page_number);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].damaged)
      throw_corrupt("data page " + std::to_string(page_number) + " row " + std::to_string(i) +
                    " has bounds outside its page or overlapping another row");
  }
  return slots;
}

}  // namespace mervane::jet
