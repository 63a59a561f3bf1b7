// Index page builder: see index_page_builder.h. The shared prefix is kept
// shorter than the shortest entry, so that every entry keeps at least one
// byte of its own and its end bit in the bitmap differs from the one before.

#include "jet/write/index_page_builder.h"

#include <algorithm>
#include <cstring>

#include "core/contract.h"
#include "jet/format/index_entry_order.h"

namespace mervane::jet {

namespace {
std::size_t common_prefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t limit) {
  std::size_t n = std::min({a.size(), b.size(), limit});
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
}  // namespace

// A leaf entry is a key and a row pointer; a node entry repeats its
// child's last leaf entry and adds the child's page. Either sorts as its
// leaf entry does (index_entry_order.h).
bool IndexPageBuilder::comes_after(std::span<const std::uint8_t> before, std::span<const std::uint8_t> entry) const {
  const std::size_t child = leaf_ ? 0 : 4;
  if (before.size() < child + index_page::kRowPointerSize || entry.size() < child + index_page::kRowPointerSize)
    return false;
  return leaf_entry_before(before.first(before.size() - child), entry.first(entry.size() - child));
}

IndexPageBuilder::IndexPageBuilder(JetVersion version, std::uint32_t table_page, bool leaf, std::uint8_t level)
    : version_(version), table_page_(table_page), leaf_(leaf), level_(level) {}

std::size_t IndexPageBuilder::capacity(JetVersion version) {
  return page_size_of(version) - index_layout(version).first_entry;
}

bool IndexPageBuilder::fits(std::span<const std::uint8_t> entry) const {
  if (empty()) return entry.size() <= capacity(version_);
  std::size_t shortest = std::min(shortest_, entry.size());
  std::size_t prefix = std::min(common_prefix(this->entry(0), entry, prefix_), shortest - 1);
  prefix = std::min(prefix, max_prefix());
  return used_with(ends_.size() + 1, total_bytes_ + entry.size(), prefix) <= capacity(version_);
}

void IndexPageBuilder::add(std::span<const std::uint8_t> entry) {
  MERVANE_REQUIRE(fits(entry), "an entry is added only where it fits");
  MERVANE_REQUIRE(empty() || comes_after(last_entry(), entry), "entries arrive in strictly ascending order");
  if (empty()) {
    prefix_ = std::min(entry.size() - 1, max_prefix());
    shortest_ = entry.size();
  } else {
    shortest_ = std::min(shortest_, entry.size());
    prefix_ = std::min(common_prefix(this->entry(0), entry, prefix_), shortest_ - 1);
  }
  // Appended in one copy: a range insert costs several times more for a
  // key of a few bytes.
  const std::size_t at = bytes_.size();
  bytes_.resize(at + entry.size());
  std::memcpy(bytes_.data() + at, entry.data(), entry.size());
  ends_.push_back(bytes_.size());
  total_bytes_ += entry.size();
}

std::vector<std::uint8_t> IndexPageBuilder::finish(std::uint32_t prev_page, std::uint32_t next_page) const {
  const index_page::Layout& layout = index_layout(version_);
  std::vector<std::uint8_t> page(page_size_of(version_), 0);
  page[0] = leaf_ ? page_type::kIndexLeaf : page_type::kIndexNode;
  page[1] = page_type::kSecondByte;
  put_u32(&page[index_page::kParentPage], table_page_);
  put_u32(&page[layout.prev_page], prev_page);
  put_u32(&page[layout.next_page], next_page);
  put_u32(&page[layout.tail_page], 0);
  // A page with a single entry shares nothing with itself.
  std::size_t prefix = ends_.size() > 1 ? prefix_ : 0;
  if (version_ == JetVersion::Jet4) {
    put_u16(&page[layout.prefix_length], static_cast<std::uint16_t>(prefix));
    page[index_page::kLevelJet4] = level_;
  } else {
    // Jet 3 keeps the prefix length in one byte, the level in the next.
    page[layout.prefix_length] = static_cast<std::uint8_t>(prefix);
    page[index_page::kLevelJet3] = level_;
  }

  std::size_t at = layout.first_entry;
  std::size_t offset = 0;  // from the first entry's start
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    std::size_t skip = i == 0 ? 0 : prefix;
    const std::span<const std::uint8_t> entry = this->entry(i);
    std::memcpy(&page[at], entry.data() + skip, entry.size() - skip);
    at += entry.size() - skip;
    offset += entry.size() - skip;
    page[layout.bitmap + offset / 8] |= static_cast<std::uint8_t>(1u << (offset % 8));
  }
  put_u16(&page[index_page::kFreeSpace], static_cast<std::uint16_t>(page.size() - at));
  return page;
}

}  // namespace mervane::jet
