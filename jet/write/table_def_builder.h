#pragma once
// Rewrites a table definition for a new file. The definition keeps every
// byte but the fields that name other pages, count rows or name other
// tables; where those lie is what the reader recorded while it parsed the
// definition (TableDef::offsets), so the layout is walked in one place.
// The pages may take new numbers: each page's link to the next follows.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

class TableDefBuilder {
 public:
  // `source_pages`: the definition's pages as stored, first page first;
  // `numbers`: the page numbers they take in the new file.
  // REQUIRES: as many numbers as pages, and pages of the version's size.
  TableDefBuilder(JetVersion version, const TableDef& def, std::vector<std::vector<std::uint8_t>> source_pages,
                  std::vector<std::uint32_t> numbers);

  // Where the fields lie, as the reader recorded them.
  const TableDefOffsets& offsets() const { return offsets_; }
  std::uint32_t read_u32(std::size_t at) const;
  // Writes `value` at definition offset `at` (it may straddle two pages).
  // Throws Failure 3049 when the offset lies past the definition's pages.
  void put_u32(std::size_t at, std::uint32_t value);
  void put_u16(std::size_t at, std::uint16_t value);
  void put_u8(std::size_t at, std::uint8_t value);

  const std::vector<std::vector<std::uint8_t>>& pages() const { return pages_; }
  const std::vector<std::uint32_t>& page_numbers() const { return numbers_; }

 private:
  std::uint8_t& byte_at(std::size_t at);
  std::size_t length() const;
  void clear_past_end();
  void put_u32_in_page(std::size_t page, std::uint32_t next);

  JetVersion version_;
  std::uint32_t source_page_;
  TableDefOffsets offsets_;
  std::vector<std::vector<std::uint8_t>> pages_;
  std::vector<std::uint32_t> numbers_;
};

}  // namespace mervane::jet
