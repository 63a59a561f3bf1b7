// Random histories through our own builder: tables of random columns of
// every indexable type, indexes on them (keys that prefix others among
// them: empty, 0x00 and longer Binary values), columns added after rows
// (the first variable one among them) and dropped, deleted rows, values
// long enough to leave their rows; then damage of several kinds. The
// check, the compaction and the repair are compared with what the
// generator wrote: a sound file keeps every row, a damaged one keeps every
// row it does not list as lost, and mdbtools reads every result.
//
// A fixed set of seeds runs in the suite; MERVANE_HISTORY_SEEDS=N runs N
// seeds more from MERVANE_HISTORY_FIRST_SEED (default 1000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>

#include "jet/check/integrity_check.h"
#include "jet/compact/compact_database.h"
#include "jet/read/database_file.h"
#include "tests/jet/history_support.h"
#include "sampledb/database_builder.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
namespace fs = jet_test::fs;

// A damage the generator applies after writing: none; a page map of some
// table (user, system, the catalog) zeroed after its type byte; a page
// taken out of a user table's map; an index page destroyed (its index is
// rebuilt from the rows); a row offset pointed past its page (the row is
// lost, and listed).
enum class Damage { None, UserMap, SystemMap, CatalogMap, UserMapPage, IndexPage, RowOffset, kinds };

struct History {
  std::uint64_t seed = 0;
  DatabaseSpec spec;
  Damage damage = Damage::None;
};

ColumnSpec random_column(std::mt19937_64& random, const std::string& name) {
  static const ColumnType kTypes[] = {ColumnType::Boolean, ColumnType::Byte, ColumnType::Integer, ColumnType::Long,
                                      ColumnType::Money, ColumnType::Float, ColumnType::Double, ColumnType::DateTime,
                                      ColumnType::Guid, ColumnType::Text, ColumnType::Binary, ColumnType::Memo,
                                      ColumnType::Ole};
  const ColumnType type = kTypes[random() % std::size(kTypes)];
  const double nulls = (random() % 4) * 0.1;
  switch (type) {
    case ColumnType::Text: return column(name, type, 40, nulls, 0, 1 + random() % 40);
    case ColumnType::Binary: return column(name, type, 24, nulls, 0, random() % 24);
    case ColumnType::Memo: case ColumnType::Ole: return column(name, type, 0, nulls, 0, 1 + random() % 4000);
    default: return column(name, type, 0, nulls);
  }
}

// Values of our own for a table, one row at a time and the same each time
// a row is asked for: Binary values drawn from a few that key as prefixes
// of each other (empty, 0x00, 0x00 0x00) besides random ones, short texts
// that repeat, and long memos that leave their rows.
RowValues own_values(std::uint64_t seed, const std::vector<ColumnSpec>& columns) {
  return [seed, columns](std::uint64_t row) {
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ULL ^ (row + 1));
    std::vector<Value> values;
    for (const ColumnSpec& c : columns) {
      Value v;
      const bool null = c.name != "ID" && static_cast<double>(random() % 100) < c.null_share * 100;
      const std::int64_t n = static_cast<std::int64_t>(random() % 2000001) - 1000000;
      switch (c.type) {
        case ColumnType::Boolean: v.kind = ValueKind::Boolean; v.integer = n & 1; break;
        case ColumnType::Byte: v.kind = ValueKind::Integer; v.integer = n & 0xFF; break;
        case ColumnType::Integer: v.kind = ValueKind::Integer; v.integer = n % 32768; break;
        case ColumnType::Long: v.kind = ValueKind::Integer; v.integer = c.name == "ID" ? static_cast<std::int64_t>(row) + 1 : n; break;
        case ColumnType::Money: v.kind = ValueKind::Money; v.integer = n * 997; break;
        case ColumnType::Float: v.kind = ValueKind::Float; v.real = static_cast<double>(n) / 64; break;
        case ColumnType::Double: v.kind = ValueKind::Double; v.real = static_cast<double>(n) / 1024; break;
        case ColumnType::DateTime: v = date_value(40000 + static_cast<double>(n % 3650)); break;
        case ColumnType::Guid:
          v.kind = ValueKind::Guid;
          for (int i = 0; i < 16; ++i) v.bytes.push_back(static_cast<std::uint8_t>(random()));
          break;
        case ColumnType::Text: {
          static const char* kTexts[] = {"", "a", "ab", "A", "abc", "b"};
          v = text_value(kTexts[random() % std::size(kTexts)]);
          break;
        }
        case ColumnType::Binary: {
          v.kind = ValueKind::Binary;
          const std::size_t pick = random() % 5;
          if (pick < 3) v.bytes.assign(pick, 0x00);
          else for (std::size_t i = random() % c.length; i > 0; --i) v.bytes.push_back(static_cast<std::uint8_t>(random()));
          break;
        }
        case ColumnType::Memo: v = text_value(std::string(1 + random() % 3000, static_cast<char>('a' + row % 26))); break;
        case ColumnType::Ole: v.kind = ValueKind::Binary; v.bytes.assign(1 + random() % 3000, static_cast<std::uint8_t>(row)); break;
        default: break;
      }
      values.push_back(null && c.type != ColumnType::Boolean ? Value{} : v);
    }
    return values;
  };
}

bool indexable(ColumnType t) { return t != ColumnType::Memo && t != ColumnType::Ole && t != ColumnType::Boolean; }

History make_history(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  History h;
  h.seed = seed;
  h.spec.seed = seed;
  h.spec.version = random() % 3 == 0 ? JetVersion::Jet3 : JetVersion::Jet4;
  const std::size_t tables = 1 + random() % 3;
  for (std::size_t n = 0; n < tables; ++n) {
    TableSpec t;
    t.name = "T" + std::to_string(n);
    t.rows = random() % 200;
    t.columns.push_back(column("ID", ColumnType::Long));
    // Fixed columns first, so that a variable column added later is often
    // the table's first.
    const bool fixed_first = random() % 2 == 0;
    const std::size_t columns = 1 + random() % 6;
    for (std::size_t c = 0; c < columns; ++c) {
      ColumnSpec col = random_column(random, "C" + std::to_string(c));
      if (fixed_first && c == 0) col = column(col.name, ColumnType::Double, 0, 0.2);
      t.columns.push_back(col);
    }
    if (columns > 1 && random() % 3 == 0) t.columns[2].deleted = true;
    // Columns added after rows come last.
    const std::size_t added = t.rows == 0 ? 0 : random() % 3;
    for (std::size_t c = 0; c < added; ++c) {
      ColumnSpec col = random_column(random, "A" + std::to_string(c));
      col.added_at_row = 1 + random() % t.rows;
      t.columns.push_back(col);
    }
    t.indexes.push_back(IndexSpec{"PrimaryKey", {"ID"}, true, true});
    for (std::size_t c = 1; c < t.columns.size(); ++c)
      if (!t.columns[c].deleted && indexable(t.columns[c].type) && random() % 2 == 0)
        t.indexes.push_back(IndexSpec{"I" + std::to_string(c), {t.columns[c].name}, false, false, random() % 2 == 0});
    if (random() % 2 == 0) t.values = own_values(seed + n, t.columns);
    t.delete_share = (random() % 3) * 0.15;
    t.rewrite_share = (random() % 2) * 0.2;
    h.spec.tables.push_back(t);
  }
  h.damage = static_cast<Damage>(random() % static_cast<std::uint64_t>(Damage::kinds));
  return h;
}

// Applies the history's damage; false when the database has nothing it
// needs (no rows, no second index).
bool spoil(const fs::path& file, Damage damage) {
  UsageMapPointer map;
  std::vector<std::uint32_t> data_pages;
  std::uint32_t index_page = 0, page_size = 0;
  {
    const DatabaseFile db(file.string());
    const TableDef t0 = db.load_table("T0");
    map = damage == Damage::CatalogMap ? db.load_table_def(kCatalogTableDefPage).owned_pages
          : damage == Damage::SystemMap ? db.load_table("MSysACEs").owned_pages
                                        : t0.owned_pages;
    data_pages = db.read_usage_map(t0.owned_pages).pages;
    if (t0.real_indexes.size() > 1) index_page = t0.real_indexes.back().first_page;
    page_size = db.pages().page_size();
  }
  switch (damage) {
    case Damage::None: case Damage::kinds: return false;
    case Damage::UserMap: case Damage::SystemMap: case Damage::CatalogMap:
      history::zero_usage_map(file, map);
      return true;
    case Damage::UserMapPage:
      return !data_pages.empty() && history::drop_page_from_map(file, map, data_pages.front());
    case Damage::IndexPage: {
      if (index_page == 0) return false;
      std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::uint64_t{index_page} * page_size), page_size, 0);
      jet_test::write_bytes(file, bytes);
      return true;
    }
    case Damage::RowOffset: {
      if (data_pages.empty()) return false;
      std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
      const std::uint64_t page = std::uint64_t{data_pages.front()} * page_size;
      const std::size_t offsets = page_size == kJet4PageSize ? 14 : 10;  // the first row's offset
      if (get_u16(&bytes[page + offsets - 2]) == 0) return false;
      put_u16(&bytes[page + offsets], 0x1FFF);
      jet_test::write_bytes(file, bytes);
      return true;
    }
  }
  return false;
}

void run_history(std::uint64_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  const History h = make_history(seed);
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "history.mdb", result = dir.path() / "compacted.mdb";
  build_database(h.spec, source.string());
  const auto written = history::user_rows(source);
  EXPECT_TRUE(check_integrity(DatabaseFile(source.string())).sound()) << "the builder's file is sound";
  const bool spoilt = spoil(source, h.damage);

  const CompactionReport report = compact_database(source.string(), result.string());
  const CheckReport after = check_integrity(DatabaseFile(result.string()));
  EXPECT_TRUE(after.clean()) << (after.findings.empty() ? "" : after.findings.front().message);
  const auto kept = history::user_rows(result);
  if (!report.lost_anything()) {
    EXPECT_EQ(kept, written) << "nothing listed as lost, so every row is kept";
  } else {
    EXPECT_TRUE(spoilt) << "a sound file loses nothing";
    EXPECT_LE(history::row_total(kept), history::row_total(written));
    for (const auto& [table, rows] : written) {
      if (table == "T0") continue;
      EXPECT_EQ(kept.at(table), rows) << "the damage did not touch " << table;
    }
  }
  if (h.damage == Damage::RowOffset && spoilt) {
    EXPECT_TRUE(report.lost_anything()) << "the unreadable row is listed";
  }
  history::long_value_fields_well_formed(result);
  if (jet_test::have_tool("mdb-export")) {
    for (const auto& [table, rows] : kept) {
      int status = 0;
      jet_test::run("mdb-export " + jet_test::shell_quote(result.string()) + " " + table + " >/dev/null 2>&1", &status);
      EXPECT_EQ(status, 0) << "mdbtools reads " << table;
    }
  }
}

TEST(RandomHistory, FixedSeeds) {
  for (std::uint64_t seed = 1; seed <= 24; ++seed) run_history(seed);
}

TEST(RandomHistory, SeedsOnDemand) {
  const char* count = std::getenv("MERVANE_HISTORY_SEEDS");
  if (count == nullptr) GTEST_SKIP() << "MERVANE_HISTORY_SEEDS=N runs N random histories";
  const char* first = std::getenv("MERVANE_HISTORY_FIRST_SEED");
  const std::uint64_t from = first != nullptr ? std::strtoull(first, nullptr, 10) : 1000;
  for (std::uint64_t seed = from; seed < from + std::strtoull(count, nullptr, 10); ++seed) run_history(seed);
}

}  // namespace
