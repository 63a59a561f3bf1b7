#pragma once
// A table: its definition read and judged, its data pages found, and each of
// its rows read, with the row's fixed values decoded, its long values and
// index keys handed on (long_value_check.h, index_check.h), and the ids and
// relationships it holds recorded (table_references.h). Catalog rows are
// decoded into the plan's catalog as they are read.

#include "jet/check/check_context.h"

namespace mervane::jet::integrity {

class TableCheck {
 public:
  explicit TableCheck(CheckContext& context) : c_(context) {}

  // Checks one table; returns its salvage entry, or nullptr when its
  // definition cannot be read (the table is lost).
  TableSalvage* check_table(const CatalogEntry& entry);
  // Walks the rows, judging each; returns the live rows that come through,
  // sorted.
  std::vector<RowLocation> check_rows(const TableDef& t, TableSalvage& salvage);

 private:
  // A catalog definition that reads but lacks a column every catalog has
  // (by name and type) is as damaged as one that does not read: a garbled
  // name or type would be copied into the compacted file, whose catalog
  // other readers could then not bind.
  void require_catalog_columns(const TableDef& t) const;
  // The catalog's definition cannot be read, but every file holds the
  // same one: its rows are read through that, found by reading the file
  // for the data pages that name the catalog, and its indexes rebuilt.
  TableSalvage* check_rebuilt_catalog(TableSalvage& salvage, const Failure& why);
  // Rows are read with a fixed column's type size; other readers take the
  // declared length, so a damaged one makes every row unreadable to them.
  void check_fixed_lengths(const TableDef& t);
  // A column number or a variable column's slot past every column the table
  // ever had is garbled; the reader gave it the one that was free. Where
  // deleted columns left more than one free, the reader's pick is a guess,
  // and the column's values may come through wrong: a loss.
  void check_column_places(const TableDef& t);
  TableSalvage* check_definition(TableDef t, TableSalvage& salvage);
  // The tables whose rows a sound file's plan is made of: the catalog, the
  // tables of ids (rows naming objects long gone are left out) and the
  // relationships (which go with a lost table).
  bool shapes_the_plan_of_a_sound_file(const TableDef& t);
  void find_data_pages(const TableDef& t, TableSalvage& salvage);
  // Two catalog rows with one key in a unique index (one id twice, or one
  // name twice in a folder) cannot both stand: the engine finds objects
  // through those indexes, and the copy rebuilds them. Pages of another
  // database in place of some of this one's (cross-linked clusters) bring
  // in such rows, its containers first of all. The row read first is kept;
  // the other is left out and listed.
  bool repeats_a_catalog_key(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields);
  void leave_out(const TableDef& t, TableSalvage& salvage, const RowLocation& at, const std::string& why);
  // Text and binary values take any length; the other kinds are decoded to
  // see that they hold the bytes their type needs. A column kept in the
  // rows' fixed part is cut by the reader to its type's size already.
  void check_fixed_values(const TableDef& t, const std::vector<Field>& fields);
  // Decodes a catalog row the walk found sound.
  void add_catalog_row(const TableDef& objects, const RowView& row, const std::vector<Field>& fields);

  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
