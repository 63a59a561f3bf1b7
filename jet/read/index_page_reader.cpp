// Index pages. After the header comes a bitmap: bit i set means an entry
// ends i bytes after the first entry's start (so the bits count the
// entries). The first entry is stored whole; every later one omits the
// page's shared prefix, the first prefix_length bytes of the first entry.
// An entry is its key, then the row as 3-byte page and 1-byte row (both
// big-endian); node entries add the 4-byte big-endian child page.
#include <algorithm>
#include <bit>
#include <cstddef>

#include "jet/format/byte_reader.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

IndexPageHeader read_index_page_header(JetVersion version, std::span<const std::uint8_t> page) {
  const index_page::Layout& L = index_layout(version);
  ByteReader r(page, "an index page");
  IndexPageHeader h;
  h.type = r.u8(0);
  h.parent = r.u32(index_page::kParentPage);
  h.prev = r.u32(L.prev_page);
  h.next = r.u32(L.next_page);
  h.tail = r.u32(L.tail_page);
  h.prefix_length = version == JetVersion::Jet3 ? r.u8(L.prefix_length) : r.u16(L.prefix_length);
  return h;
}

namespace {

// Calls `entry(stored, stored_size, prefix)` for each entry of the page in
// order: its stored bytes, which follow the first `prefix` bytes of the
// first entry. Returns early when `entry` returns false. Throws 3049 on an
// entry outside the page or too short for its pointers.
template <typename Entry>
void for_each_stored_entry(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number,
                           const IndexPageHeader& h, std::size_t pointer_size, Entry&& entry) {
  auto damaged = [page_number](const char* what) { throw_corrupt("index page " + std::to_string(page_number) + what); };
  const index_page::Layout& L = index_layout(version);
  bool first = true;
  std::size_t entry_start = L.first_entry;
  for (std::size_t byte = L.bitmap; byte < L.first_entry; ++byte) {
    // The set bits, lowest first: an entry ends at each.
    for (unsigned bits = page[byte]; bits != 0; bits &= bits - 1) {
      const int bit = std::countr_zero(bits);
      const std::size_t entry_end = L.first_entry + (byte - L.bitmap) * 8 + static_cast<std::size_t>(bit);
      if (entry_end > page.size() || entry_end <= entry_start) damaged(" has an entry outside the page");
      const std::size_t stored_size = entry_end - entry_start;
      if (first && h.prefix_length > stored_size) damaged(" has a shared prefix longer than its first entry");
      const std::size_t prefix = first ? 0 : h.prefix_length;
      if (prefix + stored_size < pointer_size) damaged(" has an entry too short for its row pointer");
      if (!entry(page.data() + entry_start, stored_size, prefix)) return;
      first = false;
      entry_start = entry_end;
    }
  }
}

}  // namespace

void visit_index_page(JetVersion version, std::span<const std::uint8_t> page, std::uint32_t page_number,
                      const std::function<bool(const IndexEntry&)>& visit) {
  if (page.empty() || (page[0] != page_type::kIndexNode && page[0] != page_type::kIndexLeaf))
    throw_corrupt("index page " + std::to_string(page_number) + " is not an index page");
  const bool node = page[0] == page_type::kIndexNode;
  const IndexPageHeader h = read_index_page_header(version, page);
  const std::size_t pointer_size = index_page::kRowPointerSize + (node ? index_page::kChildPointerSize : 0);
  // The whole page is checked before its first entry is told, so that a
  // damaged page tells none.
  for_each_stored_entry(version, page, page_number, h, pointer_size,
                        [](const std::uint8_t*, std::size_t, std::size_t) { return true; });
  const std::uint8_t* first = page.data() + index_layout(version).first_entry;
  IndexEntry e;  // one entry, its key's room kept from entry to entry
  for_each_stored_entry(version, page, page_number, h, pointer_size,
                        [&](const std::uint8_t* stored, std::size_t stored_size, std::size_t prefix) {
                          // The entry is prefix + stored bytes: the key, then the pointers.
                          const std::size_t key_size = prefix + stored_size - pointer_size;
                          const std::size_t from_prefix = std::min(prefix, key_size);
                          e.key.resize(key_size);
                          std::copy_n(first, from_prefix, e.key.begin());
                          std::copy_n(stored, key_size - from_prefix, e.key.begin() + static_cast<std::ptrdiff_t>(from_prefix));
                          // The pointers follow the key; they lie in the stored bytes
                          // unless the shared prefix reaches into them.
                          std::uint8_t copied[index_page::kRowPointerSize + index_page::kChildPointerSize];
                          const std::uint8_t* pointers = stored + (key_size - from_prefix);
                          if (key_size < prefix) {
                            auto at = [&](std::size_t i) { return i < prefix ? first[i] : stored[i - prefix]; };
                            for (std::size_t i = 0; i < pointer_size; ++i) copied[i] = at(key_size + i);
                            pointers = copied;
                          }
                          e.row.page = get_u24_be(pointers);
                          e.row.row = pointers[3];
                          if (node) e.child_page = get_u32_be(pointers + 4);
                          return visit(e);
                        });
}

std::vector<IndexEntry> parse_index_page(JetVersion version, std::span<const std::uint8_t> page,
                                         std::uint32_t page_number) {
  std::vector<IndexEntry> entries;
  visit_index_page(version, page, page_number, [&entries](const IndexEntry& e) {
    entries.push_back(e);
    return true;
  });
  return entries;
}

}  // namespace mervane::jet
