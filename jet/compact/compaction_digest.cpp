// Compaction digests: see compaction_digest.h. The digest mixes eight bytes
// at a time; it only has to tell apart a faithful copy from a faulty one.

#include "jet/compact/compaction_digest.h"

#include <algorithm>
#include <cstring>

#include "jet/format/byte_reader.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

void SequenceDigest::add(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= kLaneMinimum) {
    begin_bytes(bytes.size());
    feed(bytes);
    end_bytes();
    return;
  }
  // A short string (a row's field, an index key: most of what is added)
  // mixes straight in, word by word, as begin_bytes, feed and end_bytes
  // would mix it, without their carry between parts.
  mix(hash_, bytes.size());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    mix(hash_, word);
  }
  if (i < bytes.size()) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    mix(hash_, tail);
  }
}

void SequenceDigest::begin_bytes(std::uint64_t length) {
  mix(hash_, length);
  carried_ = 0;
  blocks_ = 0;
  in_lanes_ = length >= kLaneMinimum;
  if (in_lanes_)
    for (std::size_t i = 0; i < kLanes; ++i) lanes_[i] = hash_ + i;
}

std::uint64_t SequenceDigest::mixed_block(std::uint64_t lane, const std::uint8_t* block) {
  __extension__ using Product = unsigned __int128;
  std::uint64_t a, b;
  std::memcpy(&a, block, sizeof a);
  std::memcpy(&b, block + sizeof a, sizeof b);
  const Product p = static_cast<Product>(a ^ lane ^ 0xA0761D6478BD642FULL) * (b ^ 0xE7037ED1A0B428DBULL);
  return static_cast<std::uint64_t>(p >> 64) ^ static_cast<std::uint64_t>(p);
}

// A function of its own, so that the long run has the registers to
// itself: inside feed() the compiler kept each 128-bit product in memory
// between its halves, a store and a load for every block. The lanes are
// taken into locals, as the bytes could alias them.
void SequenceDigest::mix_rounds(std::uint64_t* lanes, const std::uint8_t* data, std::size_t rounds) {
  std::uint64_t l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
  for (std::size_t r = 0; r < rounds; ++r, data += kBlock * kLanes) {
    l0 = mixed_block(l0, data);
    l1 = mixed_block(l1, data + kBlock);
    l2 = mixed_block(l2, data + 2 * kBlock);
    l3 = mixed_block(l3, data + 3 * kBlock);
  }
  lanes[0] = l0, lanes[1] = l1, lanes[2] = l2, lanes[3] = l3;
}

void SequenceDigest::mix_carry() {
  const std::size_t unit = in_lanes_ ? kBlock : sizeof(std::uint64_t);
  std::memset(carry_ + carried_, 0, unit - carried_);
  if (in_lanes_) {
    mix_block(lanes_[blocks_++ % kLanes], carry_);
  } else {
    std::uint64_t word;
    std::memcpy(&word, carry_, sizeof word);
    mix_word(word);
  }
  carried_ = 0;
}

void SequenceDigest::feed(std::span<const std::uint8_t> part) {
  if (part.empty()) return;
  const std::uint8_t* data = part.data();
  const std::size_t size = part.size();
  const std::size_t unit = in_lanes_ ? kBlock : sizeof(std::uint64_t);
  std::size_t i = 0;
  if (carried_ > 0) {
    const std::size_t take = std::min(size, unit - carried_);
    std::memcpy(carry_ + carried_, data, take);
    carried_ += take;
    i = take;
    if (carried_ < unit) return;
    mix_carry();
  }
  if (in_lanes_) {
    for (; blocks_ % kLanes != 0 && i + kBlock <= size; i += kBlock) mix_block(lanes_[blocks_++ % kLanes], data + i);
    const std::size_t rounds = (size - i) / (kBlock * kLanes);
    mix_rounds(lanes_, data + i, rounds);
    i += rounds * kBlock * kLanes;
    blocks_ += rounds * kLanes;
    for (; i + kBlock <= size; i += kBlock) mix_block(lanes_[blocks_++ % kLanes], data + i);
  } else {
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      mix_word(word);
    }
  }
  std::memcpy(carry_, data + i, size - i);
  carried_ = size - i;
}

void SequenceDigest::end_bytes() {
  if (carried_ > 0) mix_carry();
  if (!in_lanes_) return;
  for (const std::uint64_t lane : lanes_) mix(hash_, lane);
  in_lanes_ = false;
}

namespace {

// Digests a row's bytes, with `add_long_value(column index, field)`
// adding each present long value's whole bytes.
template <typename AddLongValue>
void digest_fields(SequenceDigest& digest, const TableDef& table, std::span<const std::uint8_t> row,
                   const std::vector<Field>& fields, std::uint32_t data_pointer, AddLongValue add_long_value) {
  digest.add(data_pointer);
  digest.add(row);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].present && table.columns[i].long_value()) add_long_value(i, fields[i].bytes);
  digest.end_element();
}

template <typename AddLongValue>
void digest_row(SequenceDigest& digest, JetVersion version, const TableDef& table, std::span<const std::uint8_t> row,
                std::uint32_t data_pointer, AddLongValue add_long_value) {
  digest_fields(digest, table, row, crack_row(version, table, row), data_pointer, add_long_value);
}

// A long value the caller holds: kept in the row, or `value_of` its column.
void add_held_long_value(SequenceDigest& digest, const Column& column, std::span<const std::uint8_t> field,
                         const std::function<std::span<const std::uint8_t>(std::uint16_t)>& value_of) {
  const ByteReader r(field, "a long-value field");
  const std::uint32_t head = r.u32(0);
  const std::uint32_t length = head & long_value::kLengthMask;
  if (head & long_value::kInline) {
    digest.add(std::span<const std::uint8_t>(r.at(long_value::kFieldSize, length), length));
  } else {
    digest.add(value_of(column.number));
  }
}

std::uint32_t long_value_length(std::span<const std::uint8_t> field) {
  // The length shares its word with flag bits such as kInline, so it has to be masked out.
  return ByteReader(field, "a long-value field").u32(0) & long_value::kLengthMask;
}

}  // namespace

void add_row(SequenceDigest& digest, const DatabaseFile& file, const TableDef& table,
             std::span<const std::uint8_t> row, std::uint32_t data_pointer) {
  digest_row(digest, file.version(), table, row, data_pointer, [&](std::size_t, std::span<const std::uint8_t> field) {
    // Streamed from the chain's pages: a value is never held whole.
    digest.begin_bytes(long_value_length(field));
    file.for_each_long_value_piece(field, [&](const LongValuePiece& piece) { digest.feed(piece.bytes); });
    digest.end_bytes();
  });
}

void add_row(SequenceDigest& digest, JetVersion version, const TableDef& table, std::span<const std::uint8_t> row,
             std::uint32_t data_pointer, const std::function<std::span<const std::uint8_t>(std::uint16_t)>& value_of) {
  digest_row(digest, version, table, row, data_pointer, [&](std::size_t i, std::span<const std::uint8_t> field) {
    add_held_long_value(digest, table.columns[i], field, value_of);
  });
}

void add_row(SequenceDigest& digest, const TableDef& table, std::span<const std::uint8_t> row,
             const std::vector<Field>& fields, std::uint32_t data_pointer,
             const std::function<std::span<const std::uint8_t>(std::uint16_t)>& value_of) {
  digest_fields(digest, table, row, fields, data_pointer, [&](std::size_t i, std::span<const std::uint8_t> field) {
    add_held_long_value(digest, table.columns[i], field, value_of);
  });
}

void RowDigestFeed::long_value_begins(std::span<const std::uint8_t> field) {
  digest_.begin_bytes(long_value_length(field));
}

// The digest depends on order, so both sides must add their entries in the same sequence.
void add_index_entry(SequenceDigest& digest, std::span<const std::uint8_t> key, std::uint32_t data_pointer) {
  digest.add(key);
  digest.add(data_pointer);
  digest.end_element();
}

}  // namespace mervane::jet
