#pragma once
// A copy of a database with what a search for deleted rows found brought
// back as tables of their own: each table's whole deleted rows in
// "<table>_Recovered", each dropped table's whole rows in "<its old
// name>_Recovered" (a number after the suffix where that name is taken),
// with the table's columns and no index, so that no recovered row collides
// with another. The copy is a compaction of the source; the source is only
// read.

#include <string>
#include <vector>

#include "jet/compact/compact_database.h"
#include "jet/recover/deleted_rows.h"

namespace mervane::jet {

// The name of each table of `found` (in its order), free among the names
// of `db`'s catalog and of each other, at most 64 characters.
std::vector<std::string> recovered_table_names(const DatabaseFile& db, const DeletedRows& found);

// The tables the copy adds: one per table of `found` with whole rows
// (found must hold the values), named as recovered_table_names says.
std::vector<AddedTable> recovered_tables(const DatabaseFile& db, const DeletedRows& found);

// Writes the copy to `destination`, which must not exist (Failure 3204).
CompactionReport write_recovered_copy(const std::string& source, const std::string& destination,
                                      const DeletedRows& found, const CompactionProgress& progress = {});

}  // namespace mervane::jet
