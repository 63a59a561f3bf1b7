// Referenced keys: see referenced_keys.h.

#include "sampledb/referenced_keys.h"

#include "core/failure.h"
#include "sampledb/bloat.h"
#include "sampledb/header_page.h"
#include "sampledb/value_generator.h"

namespace mervane::jet::sampledb {

ReferencedKeys::ReferencedKeys(const DatabaseSpec& spec, const Relationship& relationship)
    : relationship_(relationship), context_(header_key_context(spec.version, spec.ace_version)) {
  const TableSpec& one = spec.tables[relationship.referenced_table];
  const TableLayout layout = lay_out_table(spec.version, one, tdef::kUserTable);
  for (std::size_t c : relationship.referenced_columns) key_columns_.push_back(layout.all_columns[c]);
  const ValueGenerator generator(spec, relationship.referenced_table);
  std::vector<Value> values(one.columns.size());
  std::vector<std::uint8_t> key;
  for (std::uint64_t row = 0; row < one.rows; ++row) {
    if (row_fate(one, generator, row).deleted) continue;
    if (one.values) {
      values = one.values(row);
    } else {
      for (std::size_t c : relationship.referenced_columns) values[c] = generator.cell(row, c);
    }
    for (std::size_t c : relationship.referenced_columns)
      if (one.columns[c].added_at_row > row) values[c] = Value{};
    if (key_of(values, relationship.referenced_columns, key)) keys_.insert(key);
  }
}

bool ReferencedKeys::refers_to_a_row(const std::vector<Value>& values) const {
  std::vector<std::uint8_t> key;
  return !key_of(values, relationship_.columns, key) || keys_.count(key) != 0;
}

bool ReferencedKeys::key_of(const std::vector<Value>& values, const std::vector<std::size_t>& positions,
                            std::vector<std::uint8_t>& key) const {
  key.clear();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Value& v = values.at(positions[i]);
    if (v.kind == ValueKind::Null) return false;
    if (!append_key_part(context_, key_columns_[i], true, v, key)) {
      throw Failure(errnum::kJetSyntax, "Relationship \"" + relationship_.name + "\": a value of column \"" +
                                            key_columns_[i].name + "\" cannot be compared as the engine keys it.");
    }
  }
  return true;
}

}  // namespace mervane::jet::sampledb
