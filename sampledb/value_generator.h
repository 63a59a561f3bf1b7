#pragma once
// Makes the values of generated rows: deterministic for a seed, so that a
// test or a benchmark can make the same database twice and know every
// value it holds without keeping them. Columns that a unique index covers
// get values that follow the row number, so they never repeat. Columns
// that refer to another table's primary key (a relationship) take the key
// of a live row of that table, drawn at random, or null.

#include <cstdint>
#include <memory>
#include <vector>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

class ValueGenerator {
 public:
  ValueGenerator(const DatabaseSpec& database, std::size_t table_index);
  ~ValueGenerator();
  ValueGenerator(const ValueGenerator&) = delete;
  ValueGenerator& operator=(const ValueGenerator&) = delete;

  // The values of row `row`, one per column of the table spec. `version`
  // makes a different value of the same cell (a long value rewritten).
  std::vector<Value> row(std::uint64_t row, std::uint32_t version = 0) const;
  Value cell(std::uint64_t row, std::size_t column, std::uint32_t version = 0) const;

  // A number in [0, 1) that decides the bloat of a row (deleted, rewritten).
  double chance(std::uint64_t row, std::uint32_t purpose) const;

 private:
  struct Reference;

  // `follow_references` false: the columns of relationships are generated
  // as any other (enough for a one side's keys, which never refer).
  ValueGenerator(const DatabaseSpec& database, std::size_t table_index, bool follow_references);
  std::uint64_t random(std::uint64_t row, std::size_t column, std::uint32_t version) const;
  Value referring_cell(const Reference& reference, std::uint64_t row, std::size_t column) const;

  const DatabaseSpec& database_;
  const TableSpec& table_;
  std::uint64_t table_seed_;
  std::vector<bool> keyed_;  // per column: covered by a one-column unique index
  std::vector<Reference> references_;
  std::vector<const Reference*> reference_of_;  // per column: the relationship it refers by, if any
};

// Printable ASCII text of `length` characters from a random stream.
std::string random_text(std::uint64_t seed, std::size_t length);

}  // namespace mervane::jet::sampledb
