#pragma once
// Builds usage-map rows. A map row is as long as the ones the engine makes
// (1 + 4 + 64 bytes in Jet 4, 1 + 4 + 128 in Jet 3). It is written inline
// (start page + bitmap) when the marked pages fit in its bitmap, and as a
// reference map otherwise: a list of type-5 pages, the n-th of which holds
// the bitmap of pages n * (page size - 4) * 8 onwards.

#include <cstdint>
#include <vector>

#include "jet/format/format.h"
#include "jet/write/page_sink.h"

namespace mervane::jet {

std::size_t usage_map_row_size(JetVersion version);
// Pages one type-5 page maps.
std::uint32_t usage_map_page_span(JetVersion version);

// The map row marking `pages`. A reference map's type-5 pages are
// numbered and written through `sink`.
// REQUIRES: `pages` ascending, without repeats.
std::vector<std::uint8_t> build_usage_map(JetVersion version, const std::vector<std::uint32_t>& pages, PageSink& sink);

// A map row of `row_size` bytes marking the given pages: inline from page 0
// when `map_page_numbers` is empty, else a reference map over those type-5
// pages (one per span of usage_map_page_span() pages from page 0). The
// global usage map is built this way, in a row as long as the source's.
// The type-5 pages are written through `sink`.
std::vector<std::uint8_t> build_usage_map_over(JetVersion version, std::size_t row_size,
                                               const std::vector<std::uint32_t>& pages,
                                               const std::vector<std::uint32_t>& map_page_numbers, PageSink& sink);

}  // namespace mervane::jet
