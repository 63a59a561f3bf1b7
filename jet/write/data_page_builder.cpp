// Data page builder: see data_page_builder.h. The layout matches what the
// page readers expect: offsets of row i at row_count_offset + 2 + 2i, row 0
// ending at the page's end and every later row ending where the one before
// it starts.

#include "jet/write/data_page_builder.h"

#include <cstring>

#include "core/contract.h"

namespace mervane::jet {

namespace {
std::size_t header_size(JetVersion version) { return row_count_offset(version) + 2; }
}  // namespace

DataPageBuilder::DataPageBuilder(JetVersion version, std::uint32_t owner_page) : version_(version) {
  put_u32(owner_, owner_page);
  reset();
}

DataPageBuilder::DataPageBuilder(JetVersion version, const std::uint8_t owner[4]) : version_(version) {
  std::memcpy(owner_, owner, 4);
  reset();
}

DataPageBuilder DataPageBuilder::long_value_page(JetVersion version) {
  return DataPageBuilder(version, data_page::kLvalMagic);
}

std::size_t DataPageBuilder::max_row_size(JetVersion version) {
  return page_size_of(version) - header_size(version) - 2;
}

void DataPageBuilder::reset() {
  // Only the header is cleared here: add() writes the offsets and the rows,
  // and seal() clears the free space between them, so that a page's room
  // reused by finish_in_place is written once, not cleared first.
  page_.resize(page_size_of(version_));
  std::memset(page_.data(), 0, header_size(version_));
  page_[0] = page_type::kData;
  page_[1] = page_type::kSecondByte;
  std::memcpy(&page_[data_page::kTableDefPage], owner_, 4);
  rows_ = 0;
  data_start_ = page_.size();
}

std::size_t DataPageBuilder::free_space() const {
  return data_start_ - (header_size(version_) + 2 * rows_);
}

std::uint16_t DataPageBuilder::add(std::span<const std::uint8_t> row) {
  MERVANE_REQUIRE(fits(row.size()), "a row is added only where it fits");
  data_start_ -= row.size();
  std::memcpy(&page_[data_start_], row.data(), row.size());
  put_u16(&page_[header_size(version_) + 2 * rows_], static_cast<std::uint16_t>(data_start_));
  return static_cast<std::uint16_t>(rows_++);
}

void DataPageBuilder::seal() {
  const std::size_t offsets_end = header_size(version_) + 2 * rows_;
  std::memset(&page_[offsets_end], 0, data_start_ - offsets_end);
  put_u16(&page_[row_count_offset(version_)], static_cast<std::uint16_t>(rows_));
  put_u16(&page_[data_page::kFreeSpace], static_cast<std::uint16_t>(free_space()));
}

std::vector<std::uint8_t> DataPageBuilder::finish() {
  seal();
  std::vector<std::uint8_t> done = std::move(page_);
  reset();
  return done;
}

std::span<const std::uint8_t> DataPageBuilder::finish_in_place() {
  seal();
  std::swap(page_, finished_);
  reset();
  return finished_;
}

}  // namespace mervane::jet
