// Table definition builder: see table_def_builder.h. Offsets count through
// the definition as one stream: the whole first page, then each
// continuation page from its byte 8 on.

#include "jet/write/table_def_builder.h"

#include <algorithm>
#include <string>

#include "core/contract.h"
#include "core/failure.h"

namespace mervane::jet {

TableDefBuilder::TableDefBuilder(JetVersion version, const TableDef& def,
                                 std::vector<std::vector<std::uint8_t>> source_pages, std::vector<std::uint32_t> numbers)
    : version_(version),
      source_page_(def.first_page),
      offsets_(def.offsets),
      pages_(std::move(source_pages)),
      numbers_(std::move(numbers)) {
  MERVANE_REQUIRE(!pages_.empty() && pages_.size() == numbers_.size(), "one new number for every definition page");
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    MERVANE_REQUIRE(pages_[i].size() == page_size_of(version_), "definition pages are whole pages");
    put_u32_in_page(i, i + 1 < numbers_.size() ? numbers_[i + 1] : 0);
  }
  clear_past_end();
}

// Bytes past both the stored length and the last field the reader
// understood belong to no definition: they are what a page held before,
// or damage. Readers differ in how far they look, so the new file holds
// zeros there, as a freshly written definition does.
void TableDefBuilder::clear_past_end() {
  const std::size_t stored_end = tdef::kLength + get_u32(&pages_[0][tdef::kLength]);
  const std::size_t keep = std::max(offsets_.end, stored_end);
  for (std::size_t at = keep; at < length(); ++at) byte_at(at) = 0;
}

void TableDefBuilder::put_u32_in_page(std::size_t page, std::uint32_t next) {
  jet::put_u32(&pages_[page][tdef::kNextPage], next);
}

std::size_t TableDefBuilder::length() const {
  const std::size_t size = page_size_of(version_);
  return size + (pages_.size() - 1) * (size - tdef::kContinuationData);
}

std::uint8_t& TableDefBuilder::byte_at(std::size_t at) {
  const std::size_t size = page_size_of(version_);
  if (at >= length()) {
    throw Failure(errnum::kJetCorrupt, "The table definition on page " + std::to_string(source_page_) +
                                           " is damaged: its fields run past its last page.");
  }
  if (at < size) return pages_[0][at];
  const std::size_t rest = at - size;
  const std::size_t per_page = size - tdef::kContinuationData;
  return pages_[1 + rest / per_page][tdef::kContinuationData + rest % per_page];
}

std::uint32_t TableDefBuilder::read_u32(std::size_t at) const {
  auto& self = const_cast<TableDefBuilder&>(*this);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(self.byte_at(at + i)) << (8 * i);
  return value;
}

void TableDefBuilder::put_u16(std::size_t at, std::uint16_t value) {
  for (std::size_t i = 0; i < 2; ++i) byte_at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void TableDefBuilder::put_u32(std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) byte_at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void TableDefBuilder::put_u8(std::size_t at, std::uint8_t value) { byte_at(at) = value; }

}  // namespace mervane::jet
