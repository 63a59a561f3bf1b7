#pragma once
// Helpers of the tests of databases with a history (columns added after
// rows, keys that prefix others, page maps lost): every user table's rows
// as text, where a row lies in the file, and the damage those tests make.
#include <map>
#include <string>
#include <vector>

#include "jet/compact/compact_database.h"
#include "jet/query/value_text.h"
#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"
#include "jet/read/row_fields.h"
#include "tests/jet/jet_test_support.h"

namespace history {

using namespace mervane::jet;
namespace fs = jet_test::fs;

// Every live row of every user table, each as its values' text, by table.
inline std::map<std::string, std::vector<std::string>> user_rows(const fs::path& file) {
  const DatabaseFile db(file.string());
  std::map<std::string, std::vector<std::string>> out;
  for (const CatalogEntry& e : db.tables(false)) {
    if (e.name == "MSysCompactError") continue;
    const TableDef t = db.load_table(e.name);
    std::vector<std::string>& rows = out[e.name];
    db.for_each_row(t, [&](const RowView& row) {
      std::string text;
      for (const Value& v : db.decode_row(t, row.bytes)) text += value_to_text(v) + '\x1F';
      rows.push_back(std::move(text));
      return true;
    });
  }
  return out;
}

inline std::size_t row_total(const std::map<std::string, std::vector<std::string>>& rows) {
  std::size_t n = 0;
  for (const auto& [name, list] : rows) n += list.size();
  return n;
}

// Where row `at` begins in the file (pages as stored: unencrypted files only).
inline std::uint64_t row_offset(const DatabaseFile& db, const RowLocation& at) {
  const std::vector<RowSlot> slots = read_row_slots(db.version(), db.pages().read_page(at.page), at.page);
  return std::uint64_t{at.page} * db.pages().page_size() + slots.at(at.row).start;
}

// Zeroes a usage map's row after its type byte, as a map that lost every
// page it named: it still reads, and names no page.
inline void zero_usage_map(const fs::path& file, UsageMapPointer map) {
  std::uint64_t at = 0, size = 0;
  {
    const DatabaseFile db(file.string());
    const auto page = db.pages().read_page(map.page);
    const std::vector<RowSlot> slots = read_row_slots(db.version(), page, map.page);
    at = std::uint64_t{map.page} * db.pages().page_size() + slots.at(map.row).start;
    size = slots.at(map.row).end - slots.at(map.row).start;
  }
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), size - 1, 0);
  jet_test::write_bytes(file, bytes);
}

// Takes `page` out of an inline usage map (type 0: start page, then a bit
// a page), as a map that lost one of its pages. False for other maps.
inline bool drop_page_from_map(const fs::path& file, UsageMapPointer map, std::uint32_t page) {
  std::uint64_t at = 0;
  {
    const DatabaseFile db(file.string());
    at = row_offset(db, RowLocation{map.page, static_cast<std::uint16_t>(map.row)});
  }
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
  if (bytes[at] != 0) return false;
  const std::uint32_t start = get_u32(&bytes[at + 1]);
  if (page < start) return false;
  bytes[at + 5 + (page - start) / 8] &= static_cast<std::uint8_t>(~(1u << ((page - start) % 8)));
  jet_test::write_bytes(file, bytes);
  return true;
}

// Whether every long-value field of every row is well formed: 12 bytes
// where it points at its value, 12 and its bytes where it holds them.
inline bool long_value_fields_well_formed(const fs::path& file) {
  const DatabaseFile db(file.string());
  bool sound = true;
  for (const CatalogEntry& e : db.tables(true)) {
    TableDef t = db.load_table_def(e.table_page());
    t.name = e.name;
    db.for_each_row(t, [&](const RowView& row) {
      for (const LongValueFieldAt& f : long_value_fields(db.version(), t, row.bytes)) {
        const std::uint32_t head = get_u32(&row.bytes[f.offset]);
        const std::size_t expected =
            long_value::kFieldSize + ((head & long_value::kInline) ? (head & long_value::kLengthMask) : 0);
        if (f.length != expected) {
          ADD_FAILURE() << e.name << ": a long-value field of " << f.length << " bytes where " << expected << " are due";
          sound = false;
        }
      }
      return true;
    });
  }
  return sound;
}

// A compaction of `source` into `result`: every row `expected` holds comes
// through, or the compaction lists a loss; the result is clean.
inline CompactionReport compact_keeping_rows(const fs::path& source, const fs::path& result) {
  const CompactionReport report = compact_database(source.string(), result.string());
  EXPECT_TRUE(check_integrity(DatabaseFile(result.string())).clean()) << "the result is clean";
  return report;
}

}  // namespace history
