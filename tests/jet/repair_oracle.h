#pragma once
// What a repair must keep, told from the sound file before the damage: the
// rows of each user table with the pages each rests on (its slot, where an
// overflow row really lies, its long values' pages), and the tables a
// damage may take away (their definition or catalog row spoiled).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/query/value_text.h"
#include "jet/read/database_file.h"
#include "jet/read/row_fields.h"
#include "tests/jet/damage_maker.h"

namespace repair_oracle {

using namespace mervane::jet;

// The rows of a user table as text, each with the pages it rests on.
struct Row {
  std::string text;
  std::set<std::uint32_t> pages;
};

inline std::string row_text(const DatabaseFile& db, const TableDef& t, const RowView& row) {
  std::string text;
  for (const Value& v : db.decode_row(t, row.bytes)) text += value_to_text(v) + '\x1F';
  return text;
}

inline std::map<std::string, std::vector<Row>> rows_by_table(const DatabaseFile& db) {
  std::map<std::string, std::vector<Row>> out;
  for (const CatalogEntry& e : db.tables(false)) {
    TableDef t = db.load_table_def(e.table_page());
    t.name = e.name;
    std::vector<Row>& rows = out[e.name];
    db.for_each_row(t, [&](const RowView& row) {
      Row r{row_text(db, t, row), {row.location.page, row.stored_at.page}};
      for (const LongValueFieldAt& f : long_value_fields(db.version(), t, row.bytes))
        for (std::uint32_t p : db.long_value_pages(row.bytes.subspan(f.offset, f.length))) r.pages.insert(p);
      rows.push_back(std::move(r));
      return true;
    });
  }
  return out;
}

// Tables whose definition or catalog row lies on a spoiled page: a repair
// may lose them.
inline std::set<std::string> tables_at_risk(const DatabaseFile& db, const damage::Spoiled& spoiled) {
  std::set<std::string> names = spoiled.tables;
  for (const CatalogEntry& e : db.tables(false)) {
    bool hit = spoiled.pages.count(e.location.page) != 0;
    for (std::uint32_t p : db.load_table_def(e.table_page()).pages) hit = hit || spoiled.pages.count(p) != 0;
    if (hit) names.insert(e.name);
  }
  return names;
}

}  // namespace repair_oracle
