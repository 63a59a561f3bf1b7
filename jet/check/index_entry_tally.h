#pragma once
// Tallies an index's entries against the live rows of its table.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "jet/format/index_entry_order.h"
#include "jet/format/row_page_index.h"
#include "jet/read/page_readers.h"

namespace mervane::jet::integrity {

// An order-free sum over an index's entries, each (key, row) hashed: the
// sum of the entries the rows call for equals the sum of those stored when
// every stored key is the key of its row. Memory stays one number an index.
// The key is mixed eight bytes at a time (its length first, so that keys
// that differ only in trailing zero bytes differ), then the row: every
// row's key and every stored entry is hashed, in the check of the source
// and again in that of a compaction's result, and a stored entry twice
// (entry_hash_in_order), so the key's part is taken once for both.
inline std::uint64_t entry_mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 29);
}

inline std::uint64_t key_hash(std::span<const std::uint8_t> key) {
  std::uint64_t h = entry_mix(0xCBF29CE484222325ULL, key.size());
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + i, sizeof word);
    h = entry_mix(h, word);
  }
  if (const std::size_t left = key.size() - i; left > 0) {
    // The last bytes as a word padded with zeros. A key of a word or more
    // reads them as the end of its last eight bytes, a shift rather than a
    // copy of a few bytes.
    std::uint64_t tail = 0;
    if (key.size() >= sizeof tail) {
      std::memcpy(&tail, key.data() + key.size() - sizeof tail, sizeof tail);
      tail >>= 8 * (sizeof tail - left);
    } else {
      for (std::size_t b = 0; b < left; ++b) tail |= std::uint64_t{key[i + b]} << (8 * b);
    }
    h = entry_mix(h, tail);
  }
  return h;
}

// An entry's hash from its key's and its row's place.
inline std::uint64_t entry_hash_of(std::uint64_t key_part, std::uint64_t place) {
  std::uint64_t h = entry_mix(key_part, place);
  h ^= h >> 31;
  return h * 0x9E3779B97F4A7C15ULL;
}

inline std::uint64_t entry_hash(std::span<const std::uint8_t> key, const RowLocation& row) {
  return entry_hash_of(key_hash(key), row.packed());
}

// The same with the row named by its place among the table's live rows in
// storage order: the sum a compaction's result has for an index whose
// entries and rows were copied as they stand, whatever pages they moved to.
constexpr std::uint64_t kPlaceInOrder = 1ULL << 63;  // no packed location has it

inline std::uint64_t entry_hash_in_order(std::span<const std::uint8_t> key, std::size_t live_row) {
  return entry_hash_of(key_hash(key), kPlaceInOrder | live_row);
}

// Tallies an index's entries as the walk hands them out, so that no index
// is held in memory: entries out of order, entries pointing at no live row,
// rows listed twice, live rows never listed. `live` is sorted. Entries of
// rows the salvage leaves out are passed over: a compaction drops them.
class IndexEntryTally {
 public:
  IndexEntryTally(const std::vector<RowLocation>& live, const std::set<RowLocation>& left_out)
      : live_(live), left_out_(left_out), listed_(live.size(), false), rows_(live.size(), [&live](std::size_t i) { return live[i]; }) {}

  void add(const IndexEntry& e) {
    if (left_out_.count(e.row) != 0) return;
    const std::uint64_t key_part = key_hash(e.key);
    stored_sum_ += entry_hash_of(key_part, e.row.packed());
    if (has_previous_ && index_entry_before(e.key, e.row, previous_key_, previous_row_)) ++out_of_order_;
    if (const std::optional<std::size_t> i = rows_.find(e.row, [this](std::size_t n) { return live_[n]; })) {
      if (listed_[*i]) ++duplicates_;
      listed_[*i] = true;
      order_sum_ += entry_hash_of(key_part, kPlaceInOrder | *i);
    } else {
      ++dangling_;
      if (!listed_dead_.insert(e.row).second) ++duplicates_;
    }
    previous_key_ = e.key;
    previous_row_ = e.row;
    has_previous_ = true;
  }

  std::size_t out_of_order() const { return out_of_order_; }
  std::size_t dangling() const { return dangling_; }
  const std::set<RowLocation>& dangling_rows() const { return listed_dead_; }
  std::size_t duplicates() const { return duplicates_; }
  std::size_t missing() const { return static_cast<std::size_t>(std::count(listed_.begin(), listed_.end(), false)); }
  std::uint64_t stored_sum() const { return stored_sum_; }
  // The entries that point at live rows, each with its row's place among
  // them (entry_hash_in_order).
  std::uint64_t order_sum() const { return order_sum_; }

 private:
  const std::vector<RowLocation>& live_;
  const std::set<RowLocation>& left_out_;
  std::vector<bool> listed_;             // per live row
  RowPageIndex rows_;                    // finds an entry's row in live_
  std::set<RowLocation> listed_dead_;    // entries pointing at no live row
  bool has_previous_ = false;
  std::vector<std::uint8_t> previous_key_;
  RowLocation previous_row_;
  std::size_t out_of_order_ = 0, dangling_ = 0, duplicates_ = 0;
  std::uint64_t stored_sum_ = 0;
  std::uint64_t order_sum_ = 0;
};

}  // namespace mervane::jet::integrity
