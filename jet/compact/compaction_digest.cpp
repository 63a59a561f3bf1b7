// Compaction digests: see compaction_digest.h. The digest mixes eight bytes
// at a time; it only has to tell apart a faithful copy from a faulty one.

#include "jet/compact/compaction_digest.h"

#include <algorithm>
#include <cstring>

#include "jet/format/byte_reader.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

void SequenceDigest::add(std::span<const std::uint8_t> bytes) {
  begin_bytes(bytes.size());
  feed(bytes);
  end_bytes();
}

void SequenceDigest::begin_bytes(std::uint64_t length) {
  // Mixing the length first keeps neighbouring strings apart: "ab" then "c" feeds in different
  // words from "a" then "bc". It must be the whole length, since it also decides whether lanes are
  // used.
  mix(hash_, length);
  carried_ = 0;
  words_ = 0;
  in_lanes_ = length >= kLaneMinimum;
  // Each lane starts from the digest so far, so it depends on what was added before, and the
  // offset i gives the lanes different seeds.
  if (in_lanes_)
    for (std::size_t i = 0; i < kLanes; ++i) lanes_[i] = hash_ + i;
}

void SequenceDigest::mix_word(std::uint64_t word) {
  if (in_lanes_) {
    mix(lanes_[words_ % kLanes], word);
  } else {
    mix(hash_, word);
  }
  ++words_;
}

// Cuts between parts leave no trace, because bytes short of a word wait in carry_ for the next
// part. Parts of 5 and 6 bytes make one word from 5 + 3 and leave 3 carried.
void SequenceDigest::feed(std::span<const std::uint8_t> part) {
  if (part.empty()) return;
  std::size_t i = 0;
  if (carried_ > 0) {
    const std::size_t take = std::min(part.size(), sizeof carry_ - carried_);
    std::memcpy(carry_ + carried_, part.data(), take);
    carried_ += take;
    i = take;
    if (carried_ < sizeof carry_) return;
    std::uint64_t word;
    std::memcpy(&word, carry_, sizeof word);
    mix_word(word);
    carried_ = 0;
  }
  const auto word_at = [&part](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, part.data() + at, sizeof word);
    return word;
  };
  if (in_lanes_) {
    // The block loop below needs its first word to belong to lane 0. If five words are already
    // mixed, words 5, 6 and 7 go singly to lanes 1, 2 and 3 first.
    for (; words_ % kLanes != 0 && i + 8 <= part.size(); i += 8) mix_word(word_at(i));
    for (; i + 8 * kLanes <= part.size(); i += 8 * kLanes) {
      mix(lanes_[0], word_at(i));
      mix(lanes_[1], word_at(i + 8));
      mix(lanes_[2], word_at(i + 16));
      mix(lanes_[3], word_at(i + 24));
      words_ += kLanes;
    }
  }
  for (; i + 8 <= part.size(); i += 8) mix_word(word_at(i));
  std::memcpy(carry_, part.data() + i, part.size() - i);
  carried_ = part.size() - i;
}

void SequenceDigest::end_bytes() {
  if (carried_ > 0) {
    // Zero padding is unambiguous because the string's length was mixed in at the start.
    std::uint64_t tail = 0;
    std::memcpy(&tail, carry_, carried_);
    mix_word(tail);
    carried_ = 0;
  }
  if (!in_lanes_) return;
  for (const std::uint64_t lane : lanes_) mix(hash_, lane);
  in_lanes_ = false;
}

namespace {

// Digests a row, with `add_long_value(column index, field)` adding each
// present long value's whole bytes.
template <typename AddLongValue>
void digest_row(SequenceDigest& digest, JetVersion version, const TableDef& table, std::span<const std::uint8_t> row,
                std::uint32_t data_pointer, AddLongValue add_long_value) {
  // RowDigestFeed repeats this order of additions; changing one side alone makes equal rows digest
  // differently.
  digest.add(data_pointer);
  const std::vector<Field> fields = crack_row(version, table, row);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    // The marker separates a null from a present but empty value, which adds 1 and then a length
    // of 0.
    digest.add(field.present ? 1 : 0);
    if (!field.present) continue;
    if (table.columns[i].long_value()) {
      add_long_value(i, field.bytes);
    } else {
      digest.add(field.bytes);
    }
  }
  digest.end_element();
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
    const ByteReader r(field, "a long-value field");
    const std::uint32_t head = r.u32(0);
    const std::uint32_t length = head & long_value::kLengthMask;
    if (head & long_value::kInline) {
      digest.add(std::span<const std::uint8_t>(r.at(long_value::kFieldSize, length), length));
    } else {
      // add() prefixes the span's own size, while the streaming overload prefixes the length
      // stated in the field, so the two agree only if value_of returns exactly that many bytes.
      digest.add(value_of(table.columns[i].number));
    }
  });
}

void RowDigestFeed::field(bool present, std::span<const std::uint8_t> bytes) {
  digest_.add(present ? 1 : 0);
  if (present) digest_.add(bytes);
}

// Adds the present marker itself, as digest_row does before a long value; a null long value has to
// go through field() with present false instead.
void RowDigestFeed::long_value_begins(std::span<const std::uint8_t> field) {
  digest_.add(1);
  digest_.begin_bytes(long_value_length(field));
}

// The digest depends on order, so both sides must add their entries in the same sequence.
void add_index_entry(SequenceDigest& digest, std::span<const std::uint8_t> key, std::uint32_t data_pointer) {
  digest.add(key);
  digest.add(data_pointer);
  digest.end_element();
}

}  // namespace mervane::jet
