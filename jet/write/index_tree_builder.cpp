// Index tree builder: see index_tree_builder.h. A node entry repeats the
// key and row pointer of the last entry of the child page it names, followed
// by that child's page number, big-endian like every pointer inside an entry.

#include "jet/write/index_tree_builder.h"

#include <algorithm>

#include "core/contract.h"
#include "jet/format/index_entry_order.h"
#include "core/failure.h"

namespace mervane::jet {

IndexTreeBuilder::IndexTreeBuilder(JetVersion version, std::uint32_t table_page, PageSink& sink)
    : version_(version), table_page_(table_page), sink_(sink) {}

IndexTreeBuilder::Level& IndexTreeBuilder::level_at(std::size_t level) {
  while (levels_.size() <= level) {
    std::size_t height = levels_.size();
    levels_.push_back(Level{IndexPageBuilder(version_, table_page_, height == 0, static_cast<std::uint8_t>(height))});
  }
  return levels_[level];
}

std::uint32_t IndexTreeBuilder::take_page() {
  std::uint32_t number = sink_.allocate();
  pages_.push_back(number);
  return number;
}

void IndexTreeBuilder::add_leaf_entry(std::span<const std::uint8_t> entry) {
  MERVANE_REQUIRE(last_leaf_entry_.empty() || leaf_entry_before(last_leaf_entry_, entry),
                  "leaf entries arrive in strictly ascending order");
#ifndef NDEBUG
  last_leaf_entry_.assign(entry.begin(), entry.end());
#endif
  add(0, entry);
}

void IndexTreeBuilder::add(std::size_t level, std::span<const std::uint8_t> entry) {
  Level& at = level_at(level);
  if (at.number == 0) at.number = take_page();
  // Whether the entry fits is asked once an entry, and once more only on
  // the fresh page that follows a full one.
  if (!at.page.fits(entry)) {
    const bool was_empty = at.page.empty();
    if (!was_empty) close_page(level, take_page());  // `at` may move: levels_ can grow
    if (was_empty || !levels_[level].page.fits(entry)) {
      throw Failure(errnum::kJetCorrupt, "An index entry of " + std::to_string(entry.size()) +
                                             " bytes is larger than an index page can hold; the source index is damaged.");
    }
  }
  levels_[level].page.add(entry);
}

// Writes the open page of `level`, links it to `next` (0: none) and hands its
// last entry up. `next` becomes the level's open page.
void IndexTreeBuilder::close_page(std::size_t level, std::uint32_t next) {
  Level& at = levels_[level];
  std::uint32_t number = at.number;
  sink_.write(number, at.page.finish(at.prev, next));
  const std::span<const std::uint8_t> last = at.page.last_entry();
  std::vector<std::uint8_t> up(last.begin(), last.end());
  if (level > 0) up.resize(up.size() - index_page::kChildPointerSize);
  up.resize(up.size() + index_page::kChildPointerSize);
  put_u32_be(&up[up.size() - index_page::kChildPointerSize], number);
  at.page = IndexPageBuilder(version_, table_page_, level == 0, static_cast<std::uint8_t>(level));
  at.prev = number;
  at.number = next;
  at.closed_any = true;
  add(level + 1, up);
}

std::uint32_t IndexTreeBuilder::finish() {
  if (levels_.empty() || levels_[0].number == 0) {
    std::uint32_t root = take_page();
    sink_.write(root, IndexPageBuilder(version_, table_page_, true, 0).finish(0, 0));
    return root;
  }
  for (std::size_t level = 0;; ++level) {
    Level& at = levels_[level];
    bool top = level + 1 == levels_.size();
    if (top && !at.closed_any) {
      sink_.write(at.number, at.page.finish(0, 0));
      return at.number;
    }
    close_page(level, 0);
  }
}

}  // namespace mervane::jet
