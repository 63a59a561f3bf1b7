// Index pages. After the header comes a bitmap: bit i set means an entry
// ends i bytes after the first entry's start (so the bits count the
// entries). The first entry is stored whole; every later one omits the
// page's shared prefix, the first prefix_length bytes of the first entry.
// An entry is its key, then the row as 3-byte page and 1-byte row (both
// big-endian); node entries add the 4-byte big-endian child page.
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

std::vector<IndexEntry> parse_index_page(JetVersion version, std::span<const std::uint8_t> page,
                                         std::uint32_t page_number) {
  auto damaged = [page_number](const char* what) { throw_corrupt("index page " + std::to_string(page_number) + what); };
  if (page.empty() || (page[0] != page_type::kIndexNode && page[0] != page_type::kIndexLeaf))
    damaged(" is not an index page");
  const bool node = page[0] == page_type::kIndexNode;
  const index_page::Layout& L = index_layout(version);
  const IndexPageHeader h = read_index_page_header(version, page);
  const std::size_t pointer_size = index_page::kRowPointerSize + (node ? index_page::kChildPointerSize : 0);
  std::vector<IndexEntry> entries;
  const std::uint8_t* first = nullptr;  // the first entry, whole; later ones begin with its prefix
  std::size_t entry_start = L.first_entry;
  for (std::size_t byte = L.bitmap; byte < L.first_entry; ++byte) {
    const std::uint8_t bits = page[byte];
    if (bits == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if (!((bits >> bit) & 1)) continue;
      const std::size_t entry_end = L.first_entry + (byte - L.bitmap) * 8 + static_cast<std::size_t>(bit);
      if (entry_end > page.size() || entry_end <= entry_start) damaged(" has an entry outside the page");
      const std::uint8_t* stored = page.data() + entry_start;
      const std::size_t stored_size = entry_end - entry_start;
      if (entries.empty()) {
        if (h.prefix_length > stored_size) damaged(" has a shared prefix longer than its first entry");
        first = stored;
      }
      // The entry is prefix + stored bytes; it is read in place, not joined.
      const std::size_t prefix = entries.empty() ? 0 : h.prefix_length;
      const std::size_t size = prefix + stored_size;
      if (size < pointer_size) damaged(" has an entry too short for its row pointer");
      auto at = [&](std::size_t i) { return i < prefix ? first[i] : stored[i - prefix]; };
      IndexEntry e;
      const std::size_t key_size = size - pointer_size;
      e.key.resize(key_size);
      for (std::size_t i = 0; i < key_size; ++i) e.key[i] = at(i);
      std::uint8_t pointers[index_page::kRowPointerSize + index_page::kChildPointerSize];
      for (std::size_t i = 0; i < pointer_size; ++i) pointers[i] = at(key_size + i);
      e.row.page = get_u24_be(pointers);
      e.row.row = pointers[3];
      if (node) e.child_page = get_u32_be(pointers + 4);
      entries.push_back(std::move(e));
      entry_start = entry_end;
    }
  }
  return entries;
}

ParsedUsageMap parse_usage_map_row(std::span<const std::uint8_t> row) {
  ByteReader r(row, "a usage map");
  ParsedUsageMap map;
  const std::uint8_t kind = r.u8(0);
  if (kind == usage_map::kInline) {
    map.kind = UsageMapKind::Inline;
    map.start_page = r.u32(usage_map::kInlineStart);
    map.bitmap = row.subspan(usage_map::kInlineBitmap);
  } else if (kind == usage_map::kReference) {
    map.kind = UsageMapKind::Reference;
    for (std::size_t at = 1; at + 4 <= row.size(); at += 4) map.map_pages.push_back(r.u32(at));
  } else {
    throw_corrupt("a usage map has the unknown kind " + std::to_string(kind));
  }
  return map;
}

void append_bitmap_pages(std::span<const std::uint8_t> bitmap, std::uint32_t base, std::vector<std::uint32_t>& pages) {
  for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
    const std::uint8_t bits = bitmap[byte];
    if (bits == 0) continue;
    for (int bit = 0; bit < 8; ++bit)
      if ((bits >> bit) & 1) pages.push_back(base + static_cast<std::uint32_t>(byte * 8 + static_cast<std::size_t>(bit)));
  }
}

}  // namespace mervane::jet
