// Relationship layout: see relationship_layout.h.

#include "sampledb/relationship_layout.h"

#include <set>

#include "core/failure.h"

namespace mervane::jet::sampledb {

namespace {

constexpr int kMaxIndexes = 32;

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw Failure(errnum::kJetSyntax, "Relationship \"" + name + "\": " + why + ".");
}

std::size_t table_named(const DatabaseSpec& spec, const std::string& relationship, const std::string& name) {
  for (std::size_t t = 0; t < spec.tables.size(); ++t) {
    if (spec.tables[t].name != name) continue;
    if (spec.tables[t].dropped) refuse(relationship, "table \"" + name + "\" is dropped, and a relationship needs both its tables");
    return t;
  }
  refuse(relationship, "there is no table \"" + name + "\"");
}

std::size_t column_named(const TableSpec& table, const std::string& relationship, const std::string& name) {
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    if (table.columns[c].name == name && !table.columns[c].deleted) return c;
  refuse(relationship, "table \"" + table.name + "\" has no column \"" + name + "\"");
}

std::vector<std::size_t> primary_key_columns(const TableSpec& table, const std::string& relationship) {
  for (const IndexSpec& index : table.indexes) {
    if (!index.primary_key) continue;
    std::vector<std::size_t> columns;
    for (const std::string& name : index.columns) columns.push_back(column_named(table, relationship, name));
    return columns;
  }
  refuse(relationship, "table \"" + table.name + "\" has no primary key to refer to");
}

Relationship resolve(const DatabaseSpec& spec, const RelationshipSpec& r) {
  Relationship out;
  out.name = r.name.empty() ? r.referenced_table + r.table : r.name;
  out.table = table_named(spec, out.name, r.table);
  out.referenced_table = table_named(spec, out.name, r.referenced_table);
  const TableSpec& many = spec.tables[out.table];
  const TableSpec& one = spec.tables[out.referenced_table];
  for (const std::string& column : r.columns) out.columns.push_back(column_named(many, out.name, column));
  out.referenced_columns = primary_key_columns(one, out.name);
  if (out.columns.size() != out.referenced_columns.size())
    refuse(out.name, "it names " + std::to_string(out.columns.size()) + " columns for a primary key of " +
                         std::to_string(out.referenced_columns.size()));
  for (std::size_t i = 0; i < out.columns.size(); ++i) {
    const ColumnSpec& column = many.columns[out.columns[i]];
    const ColumnSpec& key = one.columns[out.referenced_columns[i]];
    if (column.type != key.type)
      refuse(out.name, "column \"" + column.name + "\" is not of the type of key column \"" + key.name + "\"");
  }
  if (!r.enforced && (r.cascade_updates || r.cascade_deletes))
    refuse(out.name, "cascades need referential integrity; enforce it or leave the cascades out");
  out.enforced = r.enforced;
  out.cascade_updates = r.cascade_updates;
  out.cascade_deletes = r.cascade_deletes;
  out.grbit = (r.enforced ? 0 : relationship_flag::kNotEnforced) |
              (r.cascade_updates ? relationship_flag::kCascadeUpdates : 0) |
              (r.cascade_deletes ? relationship_flag::kCascadeDeletes : 0);
  return out;
}

// The generated values of a referencing column are keys of the one side,
// so a column can follow one relationship only, and a key column that
// itself refers elsewhere would make the keys depend on a third table.
void refuse_shared_columns(const DatabaseSpec& spec, const std::vector<Relationship>& relationships) {
  std::set<std::pair<std::size_t, std::size_t>> referencing;
  for (const Relationship& r : relationships)
    for (std::size_t c : r.columns)
      if (!referencing.insert({r.table, c}).second)
        refuse(r.name, "column \"" + spec.tables[r.table].columns[c].name + "\" already refers to another table");
  for (const Relationship& r : relationships)
    for (std::size_t c : r.referenced_columns)
      if (referencing.count({r.referenced_table, c}) != 0)
        refuse(r.name, "key column \"" + spec.tables[r.referenced_table].columns[c].name +
                           "\" refers to another table itself, which the builder does not generate");
}

}  // namespace

std::vector<Relationship> resolve_relationships(const DatabaseSpec& spec) {
  std::vector<Relationship> out;
  std::set<std::string> names;
  std::vector<int> next_index(spec.tables.size());
  for (std::size_t t = 0; t < spec.tables.size(); ++t) next_index[t] = static_cast<int>(spec.tables[t].indexes.size());
  for (const RelationshipSpec& spec_relationship : spec.relationships) {
    Relationship r = resolve(spec, spec_relationship);
    if (!names.insert(r.name).second) refuse(r.name, "the name is used twice");
    if (r.enforced) {
      r.referencing_index = next_index[r.table]++;
      r.referenced_index = next_index[r.referenced_table]++;
      if (next_index[r.table] > kMaxIndexes || next_index[r.referenced_table] > kMaxIndexes)
        refuse(r.name, "a table holds " + std::to_string(kMaxIndexes) + " indexes at most, foreign keys included");
    }
    out.push_back(std::move(r));
  }
  refuse_shared_columns(spec, out);
  return out;
}

std::vector<ForeignKeyLayout> foreign_keys_of(const std::vector<Relationship>& relationships, std::size_t table) {
  std::vector<ForeignKeyLayout> out;
  for (const Relationship& r : relationships) {
    if (!r.enforced) continue;
    if (r.table == table) {
      ForeignKeyLayout many{r.name, r.referencing_index, true, r.columns, r.referenced_table, r.referenced_index,
                            r.cascade_updates, r.cascade_deletes};
      out.push_back(std::move(many));
    }
    if (r.referenced_table == table) {
      // The engine names the one side's index ".r" and a letter counted
      // from its number: ".rB" for index 1, ".rC" for 2.
      const std::string name = std::string(".r") + static_cast<char>('A' + r.referenced_index);
      ForeignKeyLayout one{name, r.referenced_index, false, {}, r.table, r.referencing_index, r.cascade_updates,
                           r.cascade_deletes};
      out.push_back(std::move(one));
    }
  }
  return out;
}

}  // namespace mervane::jet::sampledb
