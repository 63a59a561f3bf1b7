#pragma once
// Helpers of the tests of index keys in files: every entry of every index
// of a table holds the key computed from its row; an index's root page
// zeroed, so that a compaction must rebuild it from the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "jet/key/index_key.h"
#include "jet/read/database_file.h"
#include "tests/jet/jet_test_support.h"

namespace jet_test {

// Keys the encoder refuses by design, since nothing published tells their
// weights: text holding a character beyond the Basic Multilingual Plane
// (a surrogate pair), and a column of a kind no reader knows (ACE test
// data holds such kinds). The compaction keeps the stored entries there.
inline bool refused_by_design(const mervane::jet::TableDef& table, const mervane::jet::RealIndex& index,
                              const std::vector<mervane::jet::Value>& values) {
  using namespace mervane::jet;
  for (const IndexColumn& part : index.columns) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].number != part.column_number) continue;
      if (!known_column_type(table.columns[i].raw_type)) return true;
      const std::string& text = values[i].text;
      if (values[i].kind == ValueKind::Text &&
          std::any_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xF8) == 0xF0; }))
        return true;
    }
  }
  return false;
}


inline void expect_index_keys_from_rows(const fs::path& file, const std::string& table, bool letters_apart,
                                        std::size_t entries_per_index) {
  using namespace mervane::jet;
  const DatabaseFile db(file.string());
  KeyContext keys = KeyContext::of(db.pages().header());
  keys.letters_apart = letters_apart;
  const TableDef t = db.load_table(table);
  std::map<RowLocation, std::vector<Value>> rows;
  db.for_each_row(t, [&](const RowView& row) {
    rows.emplace(row.location, db.decode_row(t, row.bytes));
    return true;
  });
  for (const RealIndex& index : t.real_indexes) {
    std::size_t entries = 0;
    db.for_each_index_entry(t, index, [&](const IndexEntry& entry) {
      ++entries;
      EXPECT_EQ(std::optional(entry.key), index_key(keys, t, index, rows.at(entry.row))) << "index " << index.number;
      return true;
    });
    EXPECT_EQ(entries, entries_per_index) << "index " << index.number;
  }
}

// Zeroes the root page of index `number` of `table`.
inline void zero_index_root(const fs::path& file, const std::string& table, std::size_t number) {
  std::uint32_t root = 0, page_size = 0;
  {
    const mervane::jet::DatabaseFile db(file.string());
    root = db.load_table(table).real_indexes.at(number).first_page;
    page_size = db.pages().page_size();
  }
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(root) * page_size);
  const std::vector<char> zeros(page_size, 0);
  f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

}  // namespace jet_test
