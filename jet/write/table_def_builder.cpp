// Table definition builder: see table_def_builder.h. Offsets count through
// the definition as one stream: the whole first page, then each
// continuation page from its byte 8 on.

#include "jet/write/table_def_builder.h"

#include <string>

#include "core/failure.h"

namespace mervane::jet {

TableDefBuilder::TableDefBuilder(JetVersion version, std::vector<std::uint32_t> numbers,
                                 std::vector<std::vector<std::uint8_t>> pages)
    : version_(version), first_page_(numbers.at(0)), numbers_(std::move(numbers)), pages_(std::move(pages)) {
  locate_fields();
}

std::size_t TableDefBuilder::length() const {
  std::size_t size = page_size_of(version_);
  return size + (pages_.size() - 1) * (size - tdef::kContinuationData);
}

std::uint8_t TableDefBuilder::byte_at(std::size_t at) const {
  std::size_t size = page_size_of(version_);
  if (at >= length()) {
    throw Failure(errnum::kJetCorrupt, "The table definition on page " + std::to_string(first_page_) +
                                           " is damaged: its fields run past its last page.");
  }
  if (at < size) return pages_[0][at];
  std::size_t rest = at - size;
  std::size_t per_page = size - tdef::kContinuationData;
  return pages_[1 + rest / per_page][tdef::kContinuationData + rest % per_page];
}

std::uint8_t& TableDefBuilder::byte_at(std::size_t at) {
  const TableDefBuilder& self = *this;
  self.byte_at(at);  // bounds check
  std::size_t size = page_size_of(version_);
  if (at < size) return pages_[0][at];
  std::size_t rest = at - size;
  std::size_t per_page = size - tdef::kContinuationData;
  return pages_[1 + rest / per_page][tdef::kContinuationData + rest % per_page];
}

std::uint32_t TableDefBuilder::read_u32(std::size_t at) const {
  return static_cast<std::uint32_t>(byte_at(at)) | (static_cast<std::uint32_t>(byte_at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(byte_at(at + 2)) << 16) | (static_cast<std::uint32_t>(byte_at(at + 3)) << 24);
}

void TableDefBuilder::put_u32(std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) byte_at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void TableDefBuilder::locate_fields() {
  const tdef::Layout& l = tdef_layout(version_);
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(byte_at(at) | (byte_at(at + 1) << 8)); };
  auto name_length = [&](std::size_t at) { return l.name_length_size == 1 ? byte_at(at) : u16(at); };

  std::size_t columns = u16(l.column_count);
  std::size_t logical = read_u32(l.logical_index_count);
  std::size_t real = read_u32(l.real_index_count);
  if (logical > 1000 || real > 1000 || columns > 4096) {
    throw Failure(errnum::kJetCorrupt, "The table definition on page " + std::to_string(first_page_) +
                                           " is damaged: its column or index counts are impossible.");
  }
  fields_.row_count = l.row_count;
  fields_.owned_pages = l.owned_pages;
  fields_.free_space_pages = l.free_space_pages;

  std::size_t at = l.real_index_stats + real * l.real_index_stats_size;
  at += columns * l.column_size;
  for (std::size_t i = 0; i < columns; ++i) at += l.name_length_size + name_length(at);
  for (std::size_t i = 0; i < real; ++i) {
    fields_.index_owned_pages.push_back(at + l.ri_owned_pages);
    fields_.index_first_page.push_back(at + l.ri_first_page);
    at += l.real_index_size;
  }
  at += logical * l.logical_index_size;
  for (std::size_t i = 0; i < logical; ++i) at += l.name_length_size + name_length(at);
  for (;;) {
    std::uint16_t column = static_cast<std::uint16_t>(u16(at));
    if (column == 0xFFFF) break;
    fields_.column_maps.push_back(TableDefFields::ColumnMaps{column, at + 2, at + 6});
    at += 10;
  }
}

}  // namespace mervane::jet
