// Usage-map builder: see usage_map_builder.h.

#include "jet/write/usage_map_builder.h"

#include <algorithm>
#include <functional>

#include "core/contract.h"
#include "core/failure.h"

namespace mervane::jet {

namespace {
// One bit stands for one page, so an inline row covers 1024 pages in Jet 3 and 512 in Jet 4.
std::size_t bitmap_bytes(JetVersion version) { return version == JetVersion::Jet3 ? 128 : 64; }

// Bits fill each byte from the low end: bit 10 is 0x04 in byte 1. The caller keeps `bit` inside
// the bitmap.
void mark(std::uint8_t* bitmap, std::uint32_t bit) { bitmap[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8)); }

std::vector<std::uint8_t> inline_row(std::size_t row_size, const std::vector<std::uint32_t>& pages,
                                     std::uint32_t start) {
  std::vector<std::uint8_t> row(row_size, 0);
  row[0] = usage_map::kInline;
  put_u32(&row[usage_map::kInlineStart], start);
  for (std::uint32_t page : pages) {
    // `page >= start` must come first: the subtraction is unsigned and would wrap for a lower
    // page. The bitmap's size follows from the row's length, so callers may pass rows of other
    // lengths.
    if (page >= start && page - start < (row_size - usage_map::kInlineBitmap) * 8) {
      mark(&row[usage_map::kInlineBitmap], page - start);
    }
  }
  return row;
}

std::vector<std::uint8_t> map_page(JetVersion version, const std::vector<std::uint32_t>& pages, std::uint32_t first,
                                   std::uint32_t span) {
  std::vector<std::uint8_t> page(page_size_of(version), 0);
  page[0] = page_type::kUsageMap;
  page[1] = page_type::kSecondByte;
  for (std::uint32_t p : pages) {
    if (p >= first && p - first < span) mark(&page[usage_map::kMapPageBitmap], p - first);
  }
  return page;
}

// Reference map over the given type-5 pages (0: that span marks nothing).
std::vector<std::uint8_t> reference_map(JetVersion version, std::size_t row_size,
                                        const std::vector<std::uint32_t>& pages,
                                        const std::vector<std::uint32_t>& numbers, PageSink& sink) {
  // Each map page takes a 4-byte entry after the type byte, so a 69-byte row holds 17 entries and
  // a 133-byte row 33. The test runs before any map page is written.
  if (1 + 4 * numbers.size() > row_size) {
    throw Failure(errnum::kJetDiskFull, "The database is too large for the usage maps of its format.");
  }
  std::vector<std::uint8_t> row(row_size, 0);
  row[0] = usage_map::kReference;
  std::uint32_t span = usage_map_page_span(version);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The entry stays 0 in the row and no page is written for this span.
    if (numbers[i] == 0) continue;
    put_u32(&row[1 + 4 * i], numbers[i]);
    sink.write(numbers[i], map_page(version, pages, static_cast<std::uint32_t>(i) * span, span));
  }
  return row;
}
}  // namespace

std::size_t usage_map_row_size(JetVersion version) { return usage_map::kInlineBitmap + bitmap_bytes(version); }

// With Jet 4's 4096-byte pages this is (4096 - 4) * 8 = 32736 pages.
std::uint32_t usage_map_page_span(JetVersion version) {
  return (page_size_of(version) - static_cast<std::uint32_t>(usage_map::kMapPageBitmap)) * 8;
}

std::vector<std::uint8_t> build_usage_map(JetVersion version, const std::vector<std::uint32_t>& pages, PageSink& sink) {
  // The code below takes front() and back() as the lowest and highest page, which holds only for
  // an ascending list.
  MERVANE_REQUIRE(std::adjacent_find(pages.begin(), pages.end(), std::greater_equal<>()) == pages.end(),
                  "pages ascend without repeats");
  std::uint32_t bits = static_cast<std::uint32_t>(bitmap_bytes(version) * 8);
  std::size_t size = usage_map_row_size(version);
  // This must come before the next lines, as front() and back() are undefined on an empty vector.
  if (pages.empty()) return inline_row(size, pages, 0);
  if (pages.back() < bits) return inline_row(size, pages, 0);
  // The start is rounded down to a multiple of 8. In Jet 4, pages 1003 to 1511 start at 1000 and
  // still fit, as 511 < 512; a last page of 1512 would need a reference map.
  std::uint32_t start = pages.front() - pages.front() % 8;
  if (pages.back() - start < bits) return inline_row(size, pages, start);
  std::uint32_t span = usage_map_page_span(version);
  // One slot for each span up to the highest page. For Jet 4 pages 40 and 70000 there are three
  // slots; 0 and 2 get a map page and slot 1 stays 0.
  std::vector<std::uint32_t> numbers(pages.back() / span + 1, 0);
  for (std::uint32_t page : pages) {
    // Zero means not yet allocated, so a span gets one map page however many of its pages are
    // marked.
    if (numbers[page / span] == 0) numbers[page / span] = sink.allocate();
  }
  return reference_map(version, size, pages, numbers, sink);
}

// Unlike build_usage_map, it allocates nothing and does not choose the form: the caller's row size
// and page numbers decide both. A numbered span with no marked pages still gets its map page
// written, with an empty bitmap.
std::vector<std::uint8_t> build_usage_map_over(JetVersion version, std::size_t row_size,
                                               const std::vector<std::uint32_t>& pages,
                                               const std::vector<std::uint32_t>& map_page_numbers, PageSink& sink) {
  if (map_page_numbers.empty()) return inline_row(row_size, pages, 0);
  return reference_map(version, row_size, pages, map_page_numbers, sink);
}

}  // namespace mervane::jet
