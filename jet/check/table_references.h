#pragma once
// References between tables: the ids of tables that rows of other tables
// hold, the tables a relationship names, and the foreign keys. Once every
// table is checked, a row that names a table or an object the repair loses
// goes with it.

#include "jet/check/check_context.h"

namespace mervane::jet::integrity {

class TableReferences {
 public:
  explicit TableReferences(CheckContext& context) : c_(context) {}

  std::vector<std::size_t> id_columns_of(const TableDef& t);
  void record_ids(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields,
                  const std::vector<std::size_t>& columns);
  // The tables a row of MSysRelationships names (by name, not by id).
  void record_relationship(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields);
  // A relationship of a table that the repair loses goes with the table.
  // Rows naming tables the file holds no definition of (linked tables, which
  // the catalog lists by name alone) stay as they are.
  void settle_relationships();
  // Once every table is checked: a catalog row of a lost table goes with
  // it, and a row of a table of ids that names an id no object has (left by
  // an object long gone) is left out, since after the compaction that id
  // may be another table's.
  // A foreign key names the other table of its relationship by id; one
  // that names no table that comes through loses its relationship.
  void settle_foreign_keys();
  void settle_id_references();
  void leave_out_catalog_row(const std::string& name, const RowLocation& at, const std::string& why);

 private:
  // The objects the compacted catalog names.
  std::set<std::int64_t> live_object_ids();
  // Only tables have ids that are page numbers. An object of another type
  // with such an id (its type or id damaged) would collide with whichever
  // table takes that id once tables are renumbered. A row whose parent
  // names no object (the top containers' parent apart) is damaged too:
  // nothing in the database reaches it, and readers that go by its garbled
  // type take it for a table that is not there. Rows are left out until
  // none is left naming a parent that a left-out row held.
  void leave_out_orphans();

  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
