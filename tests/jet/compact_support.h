#pragma once
// Helpers of the compaction tests: compacting a copied corpus file and
// reading a database through the two independent readers, mdbtools and the
// npm package mdb-reader, in a form that compares across a compaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/jet/jet_test_support.h"

namespace compact_test {

using jet_test::fs::path;

// Every table mdbtools lists, system tables included, sorted.
inline std::vector<std::string> mdb_tables(const path& db) {
  std::istringstream lines(jet_test::run("mdb-tables -S -1 " + jet_test::shell_quote(db.string()) + " 2>&1"));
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

inline path dump_script() { return path(MERVANE_JS_DIR) / "dump.mjs"; }
inline bool have_mdb_reader() {
  return jet_test::have_tool("node") && jet_test::fs::exists(path(MERVANE_JS_DIR) / "node_modules" / "mdb-reader");
}
// Every user table as JSON through mdb-reader (tests/js/dump.mjs).
inline std::string mdb_reader_dump(const path& db, int* status) {
  return jet_test::run("node " + jet_test::shell_quote(dump_script().string()) + " " +
                           jet_test::shell_quote(db.string()) + " 2>&1",
                       status);
}

// Names of the files in `dir`.
inline std::vector<std::string> files_in(const path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : jet_test::fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace compact_test
