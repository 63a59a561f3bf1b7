#pragma once
// Rows deleted by mistake, found again before a compaction wipes them. A
// Jet file keeps a deleted row's bytes on its data page (only its slot is
// flagged deleted) until the page's room is reused, and a dropped table's
// definition and data pages until those pages are reused.
//
// The search, in order:
//   1. One pass over the file sorts its data pages by the table definition
//      each names, and gathers every row pointer an overflow slot holds.
//   2. Each live table: every deleted slot of its pages. Each dropped table
//      (a deleted catalog row of a table whose definition page still holds
//      a definition no live table owns): every slot of its pages.
//   3. Each such slot is judged against the table's definition
//      (deleted_row_fit.h): whole, partly overwritten, or gone. Only a row
//      that decodes completely and consistently counts as whole; nothing is
//      ever guessed.
// The file is only read.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/read/database_file.h"

namespace mervane::jet {

enum class DeletedRowState : std::uint8_t {
  Whole,              // every value decodes and is the row's own
  PartlyOverwritten,  // the row's frame reads, but some values are gone
};

struct DeletedRow {
  RowLocation at;
  DeletedRowState state = DeletedRowState::Whole;
  std::vector<Value> values;  // per column of the table's definition; empty unless kept
  std::vector<bool> certain;  // per column: false where the value is gone (partly overwritten rows);
                              // empty unless the values are kept
};

struct RecoverableTable {
  std::string name;                 // the live table's, or the dropped table's catalog name
  std::uint32_t definition_page = 0;
  bool dropped = false;
  TableDef def;
  std::vector<DeletedRow> rows;     // whole and partly overwritten, in page order
  std::uint64_t gone = 0;           // deleted slots whose bytes no longer read as a row of the table
  // A count's rows that claim no long value: nothing can change their
  // state once found, so they are counted here rather than listed in rows
  // (a file with a fifth of its rows deleted would otherwise hold every
  // one of them until the search ends). Always 0 when values are kept.
  std::uint64_t unlisted_whole = 0, unlisted_partly_overwritten = 0;
  std::uint64_t whole_rows() const;
  std::uint64_t partly_overwritten_rows() const;
};

struct DeletedRows {
  std::vector<RecoverableTable> tables;  // only those with something to tell, in catalog order
  std::uint64_t whole_rows() const;
  // Tables holding at least one whole row.
  std::uint64_t tables_with_whole_rows() const;
};

struct DeletedRowSearch {
  // false: only count (a compaction's warning); the rows listed keep no
  // values, nor which are certain, and most are only counted (unlisted_*)
  bool keep_values = true;
};

// Searches the file for deleted rows and dropped tables. Throws Failure
// 3049 only when the catalog cannot be read at all.
DeletedRows find_deleted_rows(const DatabaseFile& db, const DeletedRowSearch& search = {});

}  // namespace mervane::jet
