// Usage-map rows. A row's first byte names its kind: an inline map holds
// the page its bitmap starts at and the bitmap (bit i: that page + i); a
// reference map holds the 4-byte numbers of type-5 pages, each a bitmap of
// its own span of the file (slot 0 first; 0: no page for that span).
#include "jet/format/byte_reader.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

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
