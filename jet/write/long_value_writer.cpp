// Long-value writer: see long_value_writer.h.

#include "jet/write/long_value_writer.h"

#include <algorithm>

namespace mervane::jet {

namespace {
// A chain link squeezed into less room than this starts on a fresh page.
constexpr std::size_t kSmallestLink = 64;
}  // namespace

LongValueWriter::LongValueWriter(JetVersion version, PageSink& sink)
    : version_(version), sink_(sink), page_(DataPageBuilder::long_value_page(version)) {}

void LongValueWriter::open_page() {
  number_ = sink_.allocate();
  pages_.push_back(number_);
}

void LongValueWriter::close_page() {
  if (number_ == 0) return;
  sink_.write(number_, page_.finish_in_place());
  number_ = 0;
}

std::uint32_t LongValueWriter::add_row(std::span<const std::uint8_t> row) {
  if (number_ == 0) open_page();
  std::uint16_t slot = page_.add(row);
  return make_pointer(number_, static_cast<std::uint8_t>(slot));
}

// An empty value takes the chain path too, since page_.fits() refuses a row of 0 bytes; it becomes
// one link without data.
std::uint32_t LongValueWriter::write(std::span<const std::uint8_t> value, bool chained) {
  if (!chained && value.size() <= DataPageBuilder::max_row_size(version_) && !value.empty()) {
    if (number_ != 0 && !page_.fits(value.size())) close_page();
    return add_row(value);
  }
  return write_chain(value);
}

std::uint32_t LongValueWriter::write_chain(std::span<const std::uint8_t> value) {
  std::uint32_t first = 0;
  std::uint32_t next_page = 0;  // page already numbered for the next link
  std::size_t done = 0;
  do {
    // Leaves at least 64 bytes for data beside the row's 2-byte slot and the link's pointer, so
    // the subtraction for room cannot wrap.
    if (number_ != 0 && (page_.free_space() < kSmallestLink + 2 + long_value::kPointer ||
                         page_.row_count() >= DataPageBuilder::kMaxRows)) {
      close_page();
    }
    if (number_ == 0) {
      if (next_page != 0) {
        number_ = next_page;
        pages_.push_back(number_);
      } else {
        open_page();
      }
    }
    next_page = 0;
    std::size_t room = page_.free_space() - 2 - long_value::kPointer;
    std::size_t take = std::min(room, value.size() - done);
    std::vector<std::uint8_t>& link = link_;
    link.assign(long_value::kPointer, 0);
    link.insert(link.end(), value.begin() + static_cast<std::ptrdiff_t>(done),
                value.begin() + static_cast<std::ptrdiff_t>(done + take));
    done += take;
    std::uint32_t here = number_;
    std::uint32_t next_pointer = 0;
    if (done < value.size()) {
      // The next link starts a page of its own: this one is full.
      next_page = sink_.allocate();
      // Row 0 can be named in advance: this page is closed below, so the next link is the first
      // row of next_page. With room for 4000 bytes a link, 10000 bytes become links of 4000, 4000
      // and 2000.
      next_pointer = make_pointer(next_page, 0);
    }
    put_u32(link.data(), next_pointer);
    std::uint16_t slot = page_.add(link);
    if (first == 0) first = make_pointer(here, static_cast<std::uint8_t>(slot));
    // After the last link next_page is 0, so the page stays open for later values to share.
    if (next_page != 0) close_page();
  } while (done < value.size());
  return first;
}

// Needed after the last value: pointers already returned may name the page still open.
void LongValueWriter::finish() { close_page(); }

}  // namespace mervane::jet
