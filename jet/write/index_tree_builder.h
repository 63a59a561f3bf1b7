#pragma once
// Builds a whole index tree from its leaf entries in index order, streaming:
// leaf pages are filled to the brim and linked to their siblings, every
// finished page hands its last entry (plus its own page number) up to the
// level above, and the level that ends with a single page is the root.
// Holds one open page per level, so memory grows with the tree's height.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/write/index_page_builder.h"
#include "jet/write/page_sink.h"

namespace mervane::jet {

class IndexTreeBuilder {
 public:
  IndexTreeBuilder(JetVersion version, std::uint32_t table_page, PageSink& sink);

  // REQUIRES: `entry` (key bytes + big-endian row pointer) sorts strictly
  // after the entry added before it, in the order of index_entry_order.h.
  void add_leaf_entry(std::span<const std::uint8_t> entry);
  // Writes the open pages; returns the root page. An index without entries
  // gets one empty leaf page as its root.
  std::uint32_t finish();

  // Every page the tree occupies, in the order they were numbered.
  const std::vector<std::uint32_t>& pages() const { return pages_; }

 private:
  struct Level {
    IndexPageBuilder page;
    std::uint32_t number = 0;  // page number of the open page, 0: none yet
    std::uint32_t prev = 0;
    bool closed_any = false;   // a page of this level was written already
  };
  void add(std::size_t level, std::span<const std::uint8_t> entry);
  void close_page(std::size_t level, std::uint32_t next);
  Level& level_at(std::size_t level);
  std::uint32_t take_page();

  JetVersion version_;
  std::uint32_t table_page_;
  PageSink& sink_;
  std::vector<Level> levels_;
  std::vector<std::uint32_t> pages_;
  std::vector<std::uint8_t> last_leaf_entry_;  // kept where contracts are checked
};

}  // namespace mervane::jet
