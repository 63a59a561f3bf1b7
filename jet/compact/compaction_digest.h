#pragma once
// Running digests that tell whether a compacted table holds the same rows,
// and its indexes the same entries, as its source. The compaction feeds
// the source's side while it copies (so the source is decoded once), the
// verifier feeds the compacted file's side while it reads the file back.
//
// A row is digested as its new data pointer, then its stored bytes as
// written (null mask, offsets and every field, the long values' fields with
// the page pointers the compaction gave them), then the whole of each long
// value it holds, in definition order. Rows are copied byte for byte
// otherwise, so equal stored bytes are what "the same row" means here; it
// is stricter than comparing decoded values, and one byte string a row
// costs less to digest than a string per column.

#include <cstdint>
#include <functional>
#include <span>

#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {

class SequenceDigest {
 public:
  // Adds a length-prefixed byte string.
  void add(std::span<const std::uint8_t> bytes);
  // The same, for a byte string handed over in parts: begin with its whole
  // length, feed the parts in order, end. Digests as add() of the whole.
  void begin_bytes(std::uint64_t length);
  void feed(std::span<const std::uint8_t> part);
  void end_bytes();
  void add(std::uint64_t value) { mix(hash_, value); }
  // Closes one element of the sequence (a row, an index entry).
  void end_element() { ++count_; }

  std::uint64_t value() const { return hash_; }
  std::uint64_t count() const { return count_; }

 private:
  // A long byte string (a long value, mostly) is mixed in four lanes, its
  // 16-byte block k into lane k % 4, folded into the digest at its end:
  // four independent chains run side by side where one would wait on each.
  // A block mixes as the 128-bit product of its two words, each first
  // xored with the lane and a constant, folded to 64 bits: one
  // multiplication for sixteen bytes, where a word takes one for eight.
  // Whether a string takes lanes depends on its length alone, which both
  // sides know before its first part, so the cuts never matter.
  static constexpr std::size_t kLanes = 4;
  static constexpr std::size_t kBlock = 16;
  static constexpr std::uint64_t kLaneMinimum = 64;  // bytes; shorter strings mix straight in, word by word

  static void mix(std::uint64_t& hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 29;
  }
  static std::uint64_t mixed_block(std::uint64_t lane, const std::uint8_t* block);
  static void mix_block(std::uint64_t& lane, const std::uint8_t* block) { lane = mixed_block(lane, block); }
  // Mixes `rounds` runs of kLanes blocks, block k of each into lane k.
  static void mix_rounds(std::uint64_t* lanes, const std::uint8_t* data, std::size_t rounds);
  void mix_word(std::uint64_t word) { mix(hash_, word); }
  // Mixes the carried bytes, zero-padded to a whole word or block.
  void mix_carry();

  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
  std::uint64_t count_ = 0;
  std::uint8_t carry_[kBlock] = {};  // a part's bytes short of a whole word (or block, in lanes)
  std::size_t carried_ = 0;
  bool in_lanes_ = false;  // the string being fed is long enough for lanes
  std::uint64_t lanes_[kLanes] = {};
  std::uint64_t blocks_ = 0;  // whole blocks of the string mixed so far
};

// Adds one row of `table` read from `file`, stored at `data_pointer` in the
// compacted file. Throws Failure 3049 when the row or a long value of it is
// damaged.
void add_row(SequenceDigest& digest, const DatabaseFile& file, const TableDef& table,
             std::span<const std::uint8_t> row, std::uint32_t data_pointer);

// The same for a row whose long values the caller holds already:
// `value_of(column number)` gives the whole bytes of each one not kept in
// the row itself.
void add_row(SequenceDigest& digest, JetVersion version, const TableDef& table, std::span<const std::uint8_t> row,
             std::uint32_t data_pointer, const std::function<std::span<const std::uint8_t>(std::uint16_t)>& value_of);
// The same for a row the caller has cracked already: `fields` are
// crack_row's of `row`, the row as written.
void add_row(SequenceDigest& digest, const TableDef& table, std::span<const std::uint8_t> row,
             const std::vector<Field>& fields, std::uint32_t data_pointer,
             const std::function<std::span<const std::uint8_t>(std::uint16_t)>& value_of);

// Adds one index entry: its key and the data pointer it leads to.
void add_index_entry(SequenceDigest& digest, std::span<const std::uint8_t> key, std::uint32_t data_pointer);

// The same digests taken as a reader that walks the row itself tells them
// (the closing check): row_begins with the row's stored bytes, then for
// each long value it holds, in definition order, long_value_begins(), its
// value's parts and long_value_ends(), then row_ends(). Digests as
// add_row() of the same row.
class RowDigestFeed {
 public:
  explicit RowDigestFeed(SequenceDigest& digest) : digest_(digest) {}
  void row_begins(std::uint32_t data_pointer, std::span<const std::uint8_t> row) {
    digest_.add(data_pointer);
    digest_.add(row);
  }
  // `field`: the long value's field in the row; throws Failure 3049 when it
  // is too short to hold the value's length.
  void long_value_begins(std::span<const std::uint8_t> field);
  void long_value_part(std::span<const std::uint8_t> bytes) { digest_.feed(bytes); }
  void long_value_ends() { digest_.end_bytes(); }
  void row_ends() { digest_.end_element(); }

 private:
  SequenceDigest& digest_;
};

}  // namespace mervane::jet
