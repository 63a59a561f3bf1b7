#pragma once
// Builds one index page, leaf (type 4) or node (type 3). Entries arrive in
// index order as whole entries: key bytes, the big-endian row pointer and,
// on a node page, the big-endian child page. The page stores the prefix all
// its entries share once, with the first entry, and every entry without it;
// the entry bitmap marks where each entry ends, counted from the first
// entry's start.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/format.h"

namespace mervane::jet {

class IndexPageBuilder {
 public:
  IndexPageBuilder(JetVersion version, std::uint32_t table_page, bool leaf, std::uint8_t level);

  bool empty() const { return ends_.empty(); }
  // True when `entry` still fits after the entries added so far.
  bool fits(std::span<const std::uint8_t> entry) const;
  // REQUIRES: fits(entry), and entry sorts after every entry added before.
  void add(std::span<const std::uint8_t> entry);
  // The last entry added (whole, prefix included); valid until the next add.
  std::span<const std::uint8_t> last_entry() const { return entry(ends_.size() - 1); }

  // The finished page with its sibling links.
  std::vector<std::uint8_t> finish(std::uint32_t prev_page, std::uint32_t next_page) const;

  // Room for entries on one page.
  static std::size_t capacity(JetVersion version);

 private:
  // Jet 3 stores the prefix length in a single byte.
  std::size_t max_prefix() const { return version_ == JetVersion::Jet3 ? 255 : 0xFFFF; }
  std::size_t used_with(std::size_t entry_count, std::size_t total_bytes, std::size_t prefix) const {
    return total_bytes - (entry_count > 0 ? (entry_count - 1) * prefix : 0);
  }
  // Whether `entry` sorts strictly after `before` in an index's order.
  bool comes_after(std::span<const std::uint8_t> before, std::span<const std::uint8_t> entry) const;

  JetVersion version_;
  std::uint32_t table_page_;
  bool leaf_;
  std::uint8_t level_;
  std::span<const std::uint8_t> entry(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::span<const std::uint8_t>(bytes_).subspan(begin, ends_[i] - begin);
  }

  // The whole entries one after another (one buffer rather than one per
  // entry: an index of millions of rows would otherwise allocate for each).
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> ends_;  // where each entry ends in bytes_
  std::size_t total_bytes_ = 0;    // sum of whole entry sizes
  std::size_t prefix_ = 0;         // bytes every entry shares with the first
  std::size_t shortest_ = 0;       // shortest entry
};

}  // namespace mervane::jet
