#pragma once
// What the integrity check decided a compaction keeps, leaves out and
// rebuilds: the one judgement of damage that the check reports and the
// compaction follows. Built by check_integrity(); read by the compaction.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jet/format/model.h"
#include "jet/format/page_file.h"

namespace mervane::jet {

// Something a compaction of this file cannot bring through: a row, a long
// value, a table, a uniqueness. Written as a row of MSysCompactError in the
// compacted file and reported to the caller.
// Header: what the database header held (password, creation date), when
// the header was destroyed and is made anew; its table is empty.
// Name: a table's catalog row, lost with the table's name and properties;
// the table is kept under a name of its own.
enum class LossKind { Row, Value, Page, Table, Uniqueness, Relationship, Header, Name };

struct Loss {
  LossKind kind = LossKind::Row;
  std::int32_t code = 0;
  std::string table;                     // the table that lost it
  std::string description;
  std::optional<std::uint32_t> record;   // the source row (data pointer), when one row is concerned
  friend bool operator==(const Loss&, const Loss&) = default;
};

// What a compaction writes as page 0: the source's header, or one made anew.
struct HeaderSalvage {
  // Page 0 is no header, but page 2 shows the database: the header is made
  // anew for the format, sort order and code page the pages show.
  bool made_anew = false;
  JetVersion version = JetVersion::Jet4;
  // An ACE file's version code (0: a Jet file): the oldest version of
  // Access whose features the pages show (ace_version_shown).
  std::uint8_t ace_version = 0;
  std::uint32_t sort_order = 0;
  std::uint16_t code_page = 0;
  // The header names a key the pages are not encrypted under (the key was
  // damage): the compacted header names none.
  bool key_dropped = false;
  friend bool operator==(const HeaderSalvage&, const HeaderSalvage&) = default;
};

// The header decision, from the header as the file was opened (PageFile
// reads a file whose page 0 is destroyed by what its page 2 shows, and
// pages in the clear under a key that decrypts none of them as stored).
HeaderSalvage plan_header(const DatabaseHeader& opened);

// What tells an ACE file from a Jet 4 one when its header is gone: Access
// 2007 and later give every ACE file the system table MSysComplexColumns,
// which no Jet file has. Later versions add what their files may hold:
// the General sort order of Access 2010 (version 1), the Large Number
// columns of Access 2016, the extended date and time columns of Access
// 2019. 0 when the catalog shows a Jet 4 file.
std::uint8_t ace_version_shown(const std::vector<CatalogEntry>& catalog, std::uint32_t sort_order,
                               const std::vector<ColumnType>& column_types);

// A field added to TableSalvage or SalvagePlan belongs in same_salvage()
// too: a copy made under one plan is kept only when the plans agree.
struct TableSalvage {
  CatalogEntry entry;                   // the catalog row that names the table
  bool readable = false;                // false: the definition cannot be read; the table is lost
  std::vector<std::uint32_t> data_pages;  // where its rows are read from, in order
  // Live rows that are not copied: damaged, or (in tables of ids) naming
  // an object that does not exist.
  std::set<RowLocation> left_out;
  // Long values that cannot be read: (the row, the column number); the
  // row is copied with the value null.
  std::set<std::pair<RowLocation, std::uint16_t>> nulled_long_values;
  // Catalog rows of tables whose Id is no definition page (its high byte
  // damaged): the page the row names, whose id the row is given back.
  std::map<RowLocation, std::uint32_t> repaired_table_ids;
  // Catalog rows of tables whose Type was damaged: they are given back the
  // type of a table.
  std::set<RowLocation> restored_table_types;
  // Real indexes (by number) whose entries are rebuilt from the rows.
  std::set<int> rebuilt_indexes;
  // Unique real indexes whose salvaged rows share keys: they lose the flag.
  // The copy follows this alone; its verifier refuses a unique index it
  // finds holding two equal keys.
  std::set<int> no_longer_unique;
  // Per real index (by number) the check walked: its entries' order sum
  // (IndexEntryTally::order_sum). Not part of what a compaction writes: a
  // compaction's verifier compares the source's with its result's.
  std::map<int, std::uint64_t> entry_order_sums;
  // The definition to read and write the table with, when its own cannot
  // be read (the catalog's: every file holds the same), and its pages.
  std::optional<TableDef> rebuilt_definition;
  std::vector<std::vector<std::uint8_t>> rebuilt_pages;
};

struct SalvagePlan {
  HeaderSalvage header;
  bool catalog_readable = false;
  std::map<std::uint32_t, TableSalvage> tables;  // by definition page, the catalog's own included
  std::vector<CatalogEntry> catalog;             // every catalog row that can be read
  std::vector<Loss> losses;
  // The file's Jet 4 text keys keep the letters of a character such as ß
  // apart (KeyContext::letters_apart): an index rebuilt from rows follows.
  bool text_keys_letters_apart = false;
};

// Whether a compaction following `a` writes what one following `b` would:
// the same tables, rows, values, indexes and losses. A plan with a
// definition made in place of an unreadable one is never the same as
// another.
bool same_salvage(const SalvagePlan& a, const SalvagePlan& b);

}  // namespace mervane::jet
