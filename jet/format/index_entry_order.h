#pragma once
// The one order of an index's entries, which the check judges, the copy
// keeps and a rebuild sorts into: by key bytes, a key that is a prefix of
// another first, then by row (page, then row number). A leaf entry's bytes
// are its key followed by the row's 4-byte pointer, so comparing whole
// entries byte by byte is not this order where one key is a prefix of
// another: the shorter key's pointer would be compared with the longer
// key's bytes.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/format.h"
#include "jet/format/model.h"

namespace mervane::jet {

inline bool index_entry_before(std::span<const std::uint8_t> key_a, const RowLocation& row_a,
                               std::span<const std::uint8_t> key_b, const RowLocation& row_b) {
  const auto order = std::lexicographical_compare_three_way(key_a.begin(), key_a.end(), key_b.begin(), key_b.end());
  if (order != 0) return order < 0;
  return row_a < row_b;
}

// The same order over leaf entries' bytes (key, then the 4-byte pointer).
// REQUIRES: both hold at least the pointer.
inline bool leaf_entry_before(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t pointer = index_page::kRowPointerSize;
  const std::size_t key_a = a.size() - pointer, key_b = b.size() - pointer;
  const auto order = std::lexicographical_compare_three_way(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(key_a),
                                                            b.begin(), b.begin() + static_cast<std::ptrdiff_t>(key_b));
  if (order != 0) return order < 0;
  return std::lexicographical_compare(a.begin() + static_cast<std::ptrdiff_t>(key_a), a.end(),
                                      b.begin() + static_cast<std::ptrdiff_t>(key_b), b.end());
}

}  // namespace mervane::jet
