#pragma once
// Finds a row in a list sorted by location (page, then row) without a
// search of the whole list: a table of where each page's rows begin (four
// bytes per page between the first row's page and the last's) leads
// straight to the page's few rows. The index walks and the compaction look
// up a row for every index entry, in key order, so a binary search of
// millions of rows would miss the cache at almost every step. A list spread
// thinly over many pages (a small table in a large file) is searched
// instead, so that the table never costs more than the list.
//
//   RowPageIndex index(live.size(), [&](std::size_t i) { return live[i]; });
//   std::optional<std::size_t> i = index.find(at, [&](std::size_t i) { return live[i]; });

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

class RowPageIndex {
 public:
  RowPageIndex() = default;
  // `location(i)`: the location of element i of a list of `count`, sorted.
  template <typename Location>
  RowPageIndex(std::size_t count, Location location) : count_(count) {
    if (count == 0) return;
    first_page_ = location(0).page;
    const std::size_t pages = static_cast<std::size_t>(location(count - 1).page - first_page_) + 1;
    if (pages > 4 * count + 1024) return;  // thinly spread: searched
    starts_.assign(pages + 1, 0);
    for (std::size_t i = 0; i < count; ++i) ++starts_[static_cast<std::size_t>(location(i).page - first_page_) + 1];
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
  }

  // The element at `at`, or nothing when the list holds no such location.
  template <typename Location>
  std::optional<std::size_t> find(const RowLocation& at, Location location) const {
    std::size_t first = 0;
    std::size_t last = count_;
    if (!starts_.empty()) {
      if (at.page < first_page_ || at.page - first_page_ + 1 >= starts_.size()) return std::nullopt;
      first = starts_[at.page - first_page_];
      last = starts_[at.page - first_page_ + 1];
    }
    // The first element not before `at`, searched among the page's rows
    // (a page of short rows holds a few hundred) or the whole list.
    while (first < last) {
      const std::size_t middle = first + (last - first) / 2;
      if (location(middle) < at) first = middle + 1; else last = middle;
    }
    if (first < count_ && location(first) == at) return first;
    return std::nullopt;
  }

 private:
  std::size_t count_ = 0;
  std::uint32_t first_page_ = 0;
  std::vector<std::uint32_t> starts_;  // starts_[p]: the first element on page first_page_ + p or after it
};

}  // namespace mervane::jet
