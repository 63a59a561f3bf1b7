#pragma once
// Helpers of the compaction tests: compacting a copied corpus file and
// reading a database through the two independent readers, mdbtools and the
// npm package mdb-reader, in a form that compares across a compaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/jet/jet_test_support.h"

namespace compact_test {

using jet_test::fs::path;

// Every table mdbtools lists, system tables included, sorted.
inline std::vector<std::string> mdb_tables(const path& db) {
  std::istringstream lines(jet_test::run("timeout 60 mdb-tables -S -1 " + jet_test::shell_quote(db.string()) + " 2>&1"));
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) names.push_back(line);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A table as mdb-export prints it (binary as hex), header first, then the
// data lines sorted: a compaction brings overflow rows home, which changes
// the order in which a page scan meets them but not the rows themselves.
inline std::vector<std::string> mdb_export(const path& db, const std::string& table) {
  std::istringstream lines(jet_test::run("mdb-export -b hex " + jet_test::shell_quote(db.string()) + " " +
                                         jet_test::shell_quote(table) + " 2>&1"));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  if (out.size() > 1) std::sort(out.begin() + 1, out.end());
  return out;
}

// Ids as the catalog holds them, read through mdbtools: every object's,
// and the tables' by name.
struct CatalogIds {
  std::map<std::string, std::string> tables;  // table (or ODBC link) name -> id
  std::set<std::string> objects;              // the id of every object
};
inline CatalogIds catalog_ids(const path& db) {
  const auto rows = jet_test::parse_csv(jet_test::run("mdb-export " + jet_test::shell_quote(db.string()) + " MSysObjects"));
  CatalogIds ids;
  if (rows.empty()) return ids;
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), name) - rows[0].begin());
  };
  const std::size_t id = column("Id"), name = column("Name"), type = column("Type");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() <= std::max({id, name, type})) continue;
    ids.objects.insert(rows[r][id]);
    // Tables, and links to ODBC tables, which keep their definition in the file.
    if (rows[r][type] == "1" || (rows[r][type] == "4" && std::atoll(rows[r][id].c_str()) > 0))
      ids.tables[rows[r][name]] = rows[r][id];
  }
  return ids;
}

// Columns of system tables that name objects by id.
inline bool holds_table_ids(const std::string& table, const std::string& column) {
  static const std::vector<std::pair<std::string, std::string>> columns = {
      {"MSysObjects", "Id"}, {"MSysObjects", "ParentId"}, {"MSysACEs", "ObjectId"},
      {"MSysNavPaneObjectIDs", "Id"}, {"MSysNavPaneGroupToObjects", "ObjectID"}, {"MSysNavPaneGroups", "ObjectID"},
      {"MSysComplexColumns", "ConceptualTableID"}, {"MSysComplexColumns", "FlatTableID"},
      {"MSysComplexColumns", "ComplexTypeObjectID"}};
  return std::find(columns.begin(), columns.end(), std::make_pair(table, column)) != columns.end();
}

// mdb-export's rows of a table, sorted, with every table id in them
// replaced by the id `ids` gives it, so that rows of two files compare
// through the id map. With `objects` given, a row of a table of ids that
// names an id no object has (a table id no longer in use) is dropped, as a
// compaction drops it.
inline std::vector<std::vector<std::string>> mdb_export_mapped(const path& db, const std::string& table,
                                                               const std::map<std::string, std::string>& ids,
                                                               const std::set<std::string>* objects = nullptr) {
  auto rows = jet_test::parse_csv(jet_test::run("mdb-export -b hex " + jet_test::shell_quote(db.string()) + " " +
                                                jet_test::shell_quote(table) + " 2>&1"));
  if (rows.empty()) return rows;
  std::vector<bool> stale(rows.size(), false);
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    if (!holds_table_ids(table, rows[0][c])) continue;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (c >= rows[r].size()) continue;
      const long long value = std::atoll(rows[r][c].c_str());
      if (table != "MSysObjects" && objects != nullptr && value > 0 && value < (1LL << 24) &&
          objects->count(rows[r][c]) == 0)
        stale[r] = true;
      auto found = ids.find(rows[r][c]);
      if (found != ids.end()) rows[r][c] = found->second;
    }
  }
  std::vector<std::vector<std::string>> kept{rows[0]};
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (!stale[r]) kept.push_back(std::move(rows[r]));
  std::sort(kept.begin() + 1, kept.end());
  return kept;
}

// Every table of `result` reads through mdbtools as `source`'s does, table
// ids compared through the map from old ids to new.
inline void expect_same_tables_through_mdbtools(const path& source, const path& result) {
  const std::vector<std::string> tables = mdb_tables(source);
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(mdb_tables(result), tables);
  const CatalogIds before = catalog_ids(source), after = catalog_ids(result);
  std::map<std::string, std::string> ids;
  for (const auto& [name, id] : before.tables) {
    ASSERT_EQ(after.tables.count(name), 1U) << name;
    ids[id] = after.tables.at(name);
  }
  for (const std::string& table : tables)
    EXPECT_EQ(mdb_export_mapped(result, table, {}), mdb_export_mapped(source, table, ids, &before.objects)) << table;
}

inline path dump_script() { return path(MERVANE_JS_DIR) / "dump.mjs"; }
inline bool have_mdb_reader() {
  return jet_test::have_tool("node") && jet_test::fs::exists(path(MERVANE_JS_DIR) / "node_modules" / "mdb-reader");
}
// Every user table as JSON through mdb-reader (tests/js/dump.mjs); an
// encrypted database with the password on the first line of `password_file`.
inline std::string mdb_reader_dump(const path& db, int* status, const path& password_file = {}) {
  const std::string password =
      password_file.empty() ? std::string() : " --password-file " + jet_test::shell_quote(password_file.string());
  return jet_test::run("node " + jet_test::shell_quote(dump_script().string()) + password + " " +
                           jet_test::shell_quote(db.string()) + " 2>&1",
                       status);
}

// Every user table of `result` reads through mdb-reader as `source`'s does.
inline void expect_same_through_mdb_reader(const path& source, const path& result) {
  int status_source = -1, status_result = -1;
  const std::string expected = mdb_reader_dump(source, &status_source);
  const std::string actual = mdb_reader_dump(result, &status_result);
  ASSERT_EQ(status_source, 0) << expected;
  ASSERT_EQ(status_result, 0) << actual;
  EXPECT_EQ(actual, expected);
}

// Names of the files in `dir`.
inline std::vector<std::string> files_in(const path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : jet_test::fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace compact_test
