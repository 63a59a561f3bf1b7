#pragma once
// Referential integrity of the rows the builder writes: the keys of the
// live rows of an enforced relationship's one side, against which each
// live row of its many side is checked as it is written. Keys compare as
// the engine's index keys do (text without regard to case). A row whose
// referring columns hold a null refers to nothing and always passes.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jet/key/index_key.h"
#include "sampledb/relationship_layout.h"

namespace mervane::jet::sampledb {

class ReferencedKeys {
 public:
  // Reads the one side's key of every live row from its description
  // (generated or given values, deleted rows left out).
  ReferencedKeys(const DatabaseSpec& spec, const Relationship& relationship);

  const Relationship& relationship() const { return relationship_; }
  // `values`: one per column of the many side's spec.
  bool refers_to_a_row(const std::vector<Value>& values) const;

 private:
  // The key of `values` at `positions`; false when a value is null.
  bool key_of(const std::vector<Value>& values, const std::vector<std::size_t>& positions,
              std::vector<std::uint8_t>& key) const;

  Relationship relationship_;
  KeyContext context_;
  std::vector<Column> key_columns_;  // the one side's, in key order
  std::set<std::vector<std::uint8_t>> keys_;
};

}  // namespace mervane::jet::sampledb
