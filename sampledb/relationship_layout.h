#pragma once
// Relationships as the engine records them. An enforced relationship is a
// foreign-key logical index in each table's definition, each naming the
// other table's definition page and the other index's number: on the many
// side over the referencing columns (sharing a plain index over the same
// columns, or with a real index of its own), named after the relationship;
// on the one side over the primary key's real index, named ".r" and a
// letter. Every relationship, enforced or not, is also an object of the
// catalog (type 8, in the Relationships container) and a row of
// MSysRelationships per column pair (system_tables.h writes both).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sampledb/database_description.h"
#include "sampledb/table_layout.h"

namespace mervane::jet::sampledb {

// The relationship attributes MSysRelationships.grbit holds.
namespace relationship_flag {
inline constexpr std::int32_t kNotEnforced = 0x00000002;
inline constexpr std::int32_t kCascadeUpdates = 0x00000100;
inline constexpr std::int32_t kCascadeDeletes = 0x00001000;
}  // namespace relationship_flag

// A RelationshipSpec resolved against the tables of its description.
struct Relationship {
  std::string name;
  std::size_t table = 0;                        // the many side, in DatabaseSpec::tables
  std::vector<std::size_t> columns;             // positions in its columns
  std::size_t referenced_table = 0;             // the one side
  std::vector<std::size_t> referenced_columns;  // its primary key's columns, in key order
  std::int32_t grbit = 0;
  bool enforced = true;
  bool cascade_updates = false;
  bool cascade_deletes = false;
  // Enforced only: the logical index numbers of the two foreign keys; a
  // table's foreign keys are numbered after its own indexes, in the order
  // the relationships are made.
  int referencing_index = -1;
  int referenced_index = -1;
};

// Throws Failure 3131 naming the relationship when it cannot be made: an
// unknown, dropped or keyless table, an unknown column, columns that do not
// match the primary key in number or type, a name used twice, a column in
// two relationships, cascades without integrity.
std::vector<Relationship> resolve_relationships(const DatabaseSpec& spec);

// The foreign-key indexes the relationships give table `table`.
std::vector<ForeignKeyLayout> foreign_keys_of(const std::vector<Relationship>& relationships, std::size_t table);

}  // namespace mervane::jet::sampledb
