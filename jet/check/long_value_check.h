#pragma once
// Long values: each value of a row is read along its whole chain, every
// page of it a long-value page claimed for its table, and the long-value
// page maps are compared with the pages the values lie on.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "jet/check/check_context.h"

namespace mervane::jet::integrity {

// The pages a table's long values lie on: a bit per page of the file, for
// the look-up every piece of every value makes, and the pages in the order
// they came. Pages past the file's end never come: no piece is read there.
class PageSet {
 public:
  explicit PageSet(std::uint32_t page_count) : page_count_(page_count) {}

  bool contains(std::uint32_t page) const { return page < bits_.size() && bits_[page]; }
  // False when the page was there already.
  bool insert(std::uint32_t page) {
    if (contains(page)) return false;
    if (bits_.empty()) bits_.assign(std::max(page_count_, page + 1), false);  // a table without long values needs none
    if (page >= bits_.size()) bits_.resize(static_cast<std::size_t>(page) + 1, false);
    bits_[page] = true;
    pages_.push_back(page);
    return true;
  }
  std::vector<std::uint32_t> ascending() const {
    std::vector<std::uint32_t> sorted = pages_;
    // Values mostly come in the order of their pages: sorted ones are
    // only looked over.
    if (!std::is_sorted(sorted.begin(), sorted.end())) std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  std::uint32_t page_count_;
  std::vector<bool> bits_;
  std::vector<std::uint32_t> pages_;
};

class LongValueCheck {
 public:
  explicit LongValueCheck(CheckContext& context) : c_(context) {}

  // Walks the row's long values; tells the observer, if any, the row
  // (`row`, its stored bytes) and each long value.
  void check_long_values(const TableDef& t, TableSalvage& salvage, const RowLocation& at,
                         std::span<const std::uint8_t> row, const std::vector<Field>& fields, PageSet& lval_pages);
  void check_long_value_maps(const TableDef& t, const PageSet& lval_pages);

 private:
  // Walks the value's chain once: every page it lies on must be a
  // long-value page, and the chain must hold the whole value.
  void check_long_value(const TableDef& t, const Column& column, const Field& field,
                        PageSet& lval_pages);

  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
