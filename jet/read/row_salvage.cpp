// Salvaging row reader: see row_salvage.h.
#include "jet/read/row_salvage.h"

#include <set>

#include "core/failure.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {
namespace {

// Walks a table's rows page by page and turns damage into handler calls instead of letting it end
// the walk. walk_rows_salvaging checks that a page is a data page owned by the table, splits it
// into slots and hands on each live row, fetching a moved one through follow_overflow. Failures
// thrown while reading a page or following a pointer are caught at that page or row.
// scan_for_data_pages can supply the page list by the same ownership test.
std::span<const std::uint8_t> slot_bytes(const std::vector<std::uint8_t>& page, const RowSlot& slot) {
  return std::span<const std::uint8_t>(page).subspan(slot.start, slot.end - slot.start);
}

// The bytes an overflow row's pointer leads to, through any further
// overflow pointers. Throws Failure 3049 when the chain breaks or loops.
std::vector<std::uint8_t> follow_overflow(const DatabaseFile& db, const TableDef& table,
                                          std::span<const std::uint8_t> pointer_bytes, RowLocation& stored_at) {
  std::set<std::uint32_t> seen;
  std::vector<std::uint8_t> bytes(pointer_bytes.begin(), pointer_bytes.end());
  std::vector<std::uint8_t> target;
  for (;;) {
    if (bytes.size() < 4) throw Failure(errnum::kJetCorrupt, "its overflow pointer is cut short");
    const std::uint32_t pointer = get_u32(bytes.data());
    // A pointer met twice would lead round the same chain again, so the second meeting ends the
    // loop.
    if (!seen.insert(pointer).second) throw Failure(errnum::kJetCorrupt, "its overflow pointers loop");
    const std::uint32_t page = pointer_page(pointer);
    if (page >= db.pages().page_count())
      throw Failure(errnum::kJetCorrupt, "its overflow pointer leads past the end of the file");
    db.pages().read_page(page, target);
    // Pointers are stored in the file and may be garbled; without the owner test, another table's
    // row could be returned as this one's.
    if (target[0] != page_type::kData || get_u32(target.data() + data_page::kTableDefPage) != table.first_page)
      throw Failure(errnum::kJetCorrupt, "its overflow pointer leads to page " + std::to_string(page) +
                                             ", which is not a data page of the table");
    const std::vector<RowSlot> slots = read_row_slots_salvaging(db.version(), target, page);
    if (pointer_row(pointer) >= slots.size()) throw Failure(errnum::kJetCorrupt, "its overflow pointer leads to no row");
    const RowSlot& slot = slots[pointer_row(pointer)];
    if (slot.damaged) throw Failure(errnum::kJetCorrupt, "its overflow pointer leads to a damaged row");
    // The bytes are copied out because the next hop reads its page into the same target buffer.
    // They are either the row itself or, if this slot is an overflow too, the next pointer.
    bytes.assign(target.begin() + slot.start, target.begin() + slot.end);
    stored_at = {page, pointer_row(pointer)};
    if (!slot.overflow) return bytes;
  }
}

}  // namespace

void walk_rows_salvaging(const DatabaseFile& db, const TableDef& table, const std::vector<std::uint32_t>& pages,
                         const RowSalvageHandlers& handlers) {
  std::vector<std::uint8_t> page;
  std::vector<std::uint8_t> moved;  // an overflow row's bytes
  for (const std::uint32_t number : pages) {
    if (number >= db.pages().page_count()) {
      handlers.bad_page(number, "it lies past the end of the file");
      continue;
    }
    std::vector<RowSlot> slots;
    try {
      db.pages().read_page(number, page);
      if (page[0] != page_type::kData) {
        handlers.bad_page(number, "it is not a data page");
        continue;
      }
      if (get_u32(page.data() + data_page::kTableDefPage) != table.first_page) {
        handlers.bad_page(number, "its header names another table");
        continue;
      }
      slots = read_row_slots_salvaging(db.version(), page, number);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      handlers.bad_page(number, f.description());
      continue;
    }
    for (std::uint16_t i = 0; i < slots.size(); ++i) {
      const RowSlot& slot = slots[i];
      if (slot.deleted) continue;
      const RowLocation here{number, i};
      if (slot.damaged) {
        handlers.bad_row(here, "its bounds lie outside the page or over another row");
        continue;
      }
      RowView view{here, here, slot_bytes(page, slot)};
      if (slot.overflow) {
        try {
          moved = follow_overflow(db, table, view.bytes, view.stored_at);
        } catch (const IoFailure&) {
          throw;  // a fault of the disk, never damage
        } catch (const Failure& f) {
          handlers.bad_row(here, f.description());
          continue;
        }
        view.bytes = moved;
      }
      if (!handlers.row(view)) return;
    }
  }
}

std::vector<std::uint32_t> scan_for_data_pages(const DatabaseFile& db, std::uint32_t table_page) {
  std::vector<std::uint32_t> found;
  std::vector<std::uint8_t> page;
  for (std::uint32_t p = 1; p < db.pages().page_count(); ++p) {
    try {
      db.pages().read_page(p, page);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      continue;
    }
    if (page[0] == page_type::kData && get_u32(page.data() + data_page::kTableDefPage) == table_page) found.push_back(p);
  }
  return found;
}

}  // namespace mervane::jet
