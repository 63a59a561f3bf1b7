#pragma once
// Builds one data page: the header (type, free space, owner, row count), the
// row offset table growing down from the header and the rows packed from the
// end of the page upwards, first row last. The owner is a table definition's
// page number, "LVAL" for long-value pages, or 0 for the pages that carry
// usage-map rows. Rows are opaque bytes here.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/format.h"

namespace mervane::jet {

class DataPageBuilder {
 public:
  // A page owned by table definition `owner_page` (0 for usage-map rows).
  DataPageBuilder(JetVersion version, std::uint32_t owner_page);
  // A long-value page ("LVAL" in place of the owner).
  static DataPageBuilder long_value_page(JetVersion version);

  // Most rows one page can hold: the row number of a pointer is one byte.
  static constexpr std::size_t kMaxRows = 255;
  // Largest row an empty page takes.
  static std::size_t max_row_size(JetVersion version);

  bool empty() const { return rows_ == 0; }
  std::size_t row_count() const { return rows_; }
  // Bytes still free for one more row and its offset slot.
  std::size_t free_space() const;
  // True when a row of `size` bytes still fits.
  bool fits(std::size_t size) const { return rows_ < kMaxRows && size > 0 && size + 2 <= free_space(); }
  // REQUIRES: fits(row.size()). Returns the row's slot number.
  std::uint16_t add(std::span<const std::uint8_t> row);
  // The finished page; the builder is then empty again.
  std::vector<std::uint8_t> finish();
  // The same in the builder's own memory, valid until the next finish or
  // finish_in_place: a writer that hands the page on at once allocates
  // nothing a page.
  std::span<const std::uint8_t> finish_in_place();

 private:
  DataPageBuilder(JetVersion version, const std::uint8_t owner[4]);
  void reset();
  // Writes the counts and clears the free space: the page is whole.
  void seal();

  JetVersion version_;
  std::uint8_t owner_[4];
  std::vector<std::uint8_t> page_;
  std::vector<std::uint8_t> finished_;  // the page finish_in_place handed out
  std::size_t rows_ = 0;
  std::size_t data_start_ = 0;  // offset of the lowest row written so far
};

}  // namespace mervane::jet
