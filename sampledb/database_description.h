#pragma once
// The declarative description of a database the builder writes: its format,
// its user tables (columns, indexes, how many rows and how their values are
// made), the relationships between them, and the bloat a long-lived
// database collects (deleted rows, rewritten long values, a dropped table).
// Plain structs; the builder (database_builder.h) turns one into a file, and
// description_text.h reads one from the small text form the command line
// takes.
//
// Tables are made in the order they are listed, as a database grows: each
// table's definition, rows, long values and indexes take the pages after
// those of the tables above it. A dropped table is dropped once every table
// is made, and its pages become free pages of the file, which the tables
// after it do not reuse. So a dropped table listed first leaves the
// definitions of the tables below it late in the file, as real files that
// grew and shrank have them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet::sampledb {

// What an ACE complex column (ColumnType::Complex) holds. Its values are
// rows of a hidden flat table; the row holds only their number.
enum class ComplexKind : std::uint8_t {
  None,
  // Attachments: files, each with a name and a type (its extension). Their
  // size range is the column's min_size..max_size bytes.
  Attachment,
  // A multi-valued Text field: values of `length` characters at most,
  // distinct within a row.
  MultiValuedText,
};

struct ColumnSpec {
  std::string name;
  ColumnType type = ColumnType::Long;
  // Text: characters; Binary: bytes. Ignored by the other types.
  std::uint16_t length = 0;
  // Generated values: the share of rows left null, and the size range of
  // text, binary, memo and OLE values (characters for text, bytes else).
  double null_share = 0;
  std::size_t min_size = 0;
  std::size_t max_size = 0;
  // A column dropped after rows were written: the rows keep its bytes, the
  // definition no longer names it (its number stays taken).
  bool deleted = false;
  // A column added after `added_at_row` rows were written: those rows are
  // shorter and read it as null. Added columns must come last.
  std::uint64_t added_at_row = 0;
  // An AutoNumber (Long): the engine hands out its values.
  bool auto_number = false;
  // ColumnType::Complex: what it holds, and at most how many values a row
  // has (each row draws 0 to that many). Only ACE files hold them.
  ComplexKind complex = ComplexKind::None;
  std::uint8_t max_values = 3;
};

// A column of `type`; the generated-value settings as ColumnSpec describes them.
inline ColumnSpec column(std::string name, ColumnType type, std::uint16_t length = 0,
                         double null_share = 0, std::size_t min_size = 0,
                         std::size_t max_size = 0) {
  ColumnSpec c;
  c.name = std::move(name);
  c.type = type;
  c.length = length;
  c.null_share = null_share;
  c.min_size = min_size;
  c.max_size = max_size;
  return c;
}

// A complex column of `kind`; for attachments the size range of the files
// in bytes, for multi-valued text the values' length.
inline ColumnSpec complex_column(std::string name, ComplexKind kind, std::uint16_t length = 0, std::size_t min_size = 0,
                                 std::size_t max_size = 0) {
  ColumnSpec c = column(std::move(name), ColumnType::Complex, length, 0, min_size, max_size);
  c.complex = kind;
  return c;
}

struct IndexSpec {
  std::string name;
  std::vector<std::string> columns;  // ascending, at most 10
  bool primary_key = false;
  bool unique = false;
  // Rows whose key columns are all null get no entry.
  bool ignore_nulls = false;
  // The engine's own indexes over its hidden tables carry the flag a
  // primary key has without being one.
  bool required = false;
};

// Values of row `row`, one per column of the table's spec (deleted
// columns included). Left empty, the builder generates them from the seed.
// A complex column's value is not taken from here: it holds the row's
// number, and its values are drawn from the seed.
using RowValues = std::function<std::vector<Value>(std::uint64_t row)>;

struct TableSpec {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::vector<IndexSpec> indexes;
  std::uint64_t rows = 0;
  RowValues values;
  // Bloat: the share of rows deleted, the share of surviving rows whose
  // long values were rewritten (the old copies stay behind as deleted long-
  // value rows), and whether the whole table was dropped afterwards.
  double delete_share = 0;
  double rewrite_share = 0;
  bool dropped = false;
  // A link to a table of an ODBC data source: the file keeps a copy of its
  // definition and no rows, and the catalog lists it as type 4, with the
  // definition's page as its id and the source in Connect and ForeignName.
  bool linked_odbc = false;
  // The catalog row's flags (MSysObjects.Flags): 0 for a user's table; the
  // system tables the builder adds for ACE's complex columns set the bits
  // the engine gives them.
  std::uint32_t catalog_flags = 0;
};

// A relationship: `columns` of `table` (the many side) refer to the
// primary key of `referenced_table` (the one side), column for column,
// each of the same type as the key column it refers to. Enforced, it holds
// referential integrity: a foreign-key index in both tables' definitions,
// optionally cascading updates and deletes; not enforced, it is a row of
// MSysRelationships alone. Generated values of the referencing columns are
// the keys of live rows of the one side (or null, as the first column's
// null share decides), so every relationship holds; explicit values of an
// enforced one are checked. Neither table may be dropped, and a column
// takes part in one relationship at most.
struct RelationshipSpec {
  std::string name;  // empty: the engine's default, referenced_table + table
  std::string table;
  std::vector<std::string> columns;
  std::string referenced_table;
  bool enforced = true;
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

struct DatabaseSpec {
  JetVersion version = JetVersion::Jet4;
  // 0: a Jet file. Else an ACE file (.accdb) of that header version: 2
  // (Access 2007), 3 (2010), 5 (2016) or 6 (2019), Jet 4's pages under
  // the ACE header, text keyed in the General order of Access 2010 and
  // later from version 3 on. `version` must be Jet4 then.
  std::uint8_t ace_version = 0;
  std::uint64_t seed = 1;
  // Days since 1899-12-30, as Jet keeps dates; also the catalog's dates.
  double created = 45000.5;
  std::vector<TableSpec> tables;  // in the order they are made
  std::vector<RelationshipSpec> relationships;  // in the order they are made
  // Links to tables of another Access database, as a front end holds them:
  // catalog rows of type 6 (with the other file in Database) and their
  // access entries, no definition in this file; and relationships between
  // linked tables, rows of MSysRelationships alone (not enforced).
  std::vector<std::string> linked_tables;
  struct LinkedRelationship {
    std::string name, table, column, referenced_table, referenced_column;
  };
  std::vector<LinkedRelationship> linked_relationships;
  // Text keys as Access writes them on the Windows versions that keep the
  // letters of ß and the like apart (KeyContext::letters_apart).
  bool text_keys_letters_apart = false;
  // Whether the build report keeps the values of every row it deleted
  // (BuiltTable::deleted_values), to tell what a recovery should find.
  bool record_deleted_rows = false;
};

}  // namespace mervane::jet::sampledb
