#pragma once
// Hands out the page numbers of a compacted file. Table definitions keep
// their page numbers (a table's page number is its identity in the catalog
// and in foreign keys), and so do the header page and the global usage map
// page; every other page is numbered densely around those pinned pages, in
// the order the writer asks for them.

#include <cstdint>
#include <set>

namespace mervane::jet {

class PageAllocator {
 public:
  explicit PageAllocator(std::set<std::uint32_t> pinned) : pinned_(std::move(pinned)) {}

  // The lowest page number not yet handed out and not pinned.
  std::uint32_t allocate() {
    while (pinned_.count(next_) != 0) ++next_;
    ++allocated_;
    return next_++;
  }

  const std::set<std::uint32_t>& pinned() const { return pinned_; }
  std::uint32_t allocated_count() const { return allocated_; }

  // Pages the finished file holds: past the last page handed out and the
  // last pinned page.
  std::uint32_t page_count() const {
    std::uint32_t last_pinned = pinned_.empty() ? 0 : *pinned_.rbegin() + 1;
    return next_ > last_pinned ? next_ : last_pinned;
  }

 private:
  std::set<std::uint32_t> pinned_;
  std::uint32_t next_ = 0;
  std::uint32_t allocated_ = 0;
};

}  // namespace mervane::jet
