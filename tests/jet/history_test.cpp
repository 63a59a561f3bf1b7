// Databases with the history another writer gives them: rows written
// before a table's first variable column was added, index keys that are
// prefixes of others, page maps that lost their pages, long-value fields of
// the wrong length. Each is checked, compacted and read back.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/check/integrity_check.h"
#include "jet/compact/compact_database.h"
#include "jet/read/database_file.h"
#include "jet/read/row_fields.h"
#include "tests/jet/history_support.h"
#include "sampledb/database_builder.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
namespace fs = jet_test::fs;

// --- rows of every generation of a definition ------------------------------

struct Generations {
  std::string name;
  JetVersion version;
  std::vector<ColumnSpec> columns;
};

ColumnSpec added(ColumnSpec c, std::uint64_t at) {
  c.added_at_row = at;
  return c;
}
ColumnSpec dropped(ColumnSpec c) {
  c.deleted = true;
  return c;
}

std::vector<Generations> generations() {
  std::vector<Generations> out;
  for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
    const std::string tag = v == JetVersion::Jet3 ? "Jet3" : "Jet4";
    out.push_back({tag + "TextAddedToFixedColumns", v,
                   {column("ID", ColumnType::Long), column("Amount", ColumnType::Double),
                    added(column("Note", ColumnType::Text, 20, 0, 1, 20), 5)}});
    out.push_back({tag + "MemoAddedToFixedColumns", v,
                   {column("ID", ColumnType::Long), added(column("Notes", ColumnType::Memo, 0, 0, 1, 3000), 5)}});
    out.push_back({tag + "FixedThenVariableAddedLater", v,
                   {column("ID", ColumnType::Long), added(column("Count", ColumnType::Integer), 3),
                    added(column("Name", ColumnType::Text, 20, 0, 1, 20), 6)}});
    out.push_back({tag + "VariableDroppedThenAdded", v,
                   {column("ID", ColumnType::Long), dropped(column("Gone", ColumnType::Text, 10, 0, 1, 10)),
                    column("Kept", ColumnType::Byte), added(column("Name", ColumnType::Text, 20, 0, 1, 20), 4),
                    added(column("Blob", ColumnType::Ole, 0, 0.3, 1, 200), 8)}});
  }
  return out;
}

class RowGenerations : public testing::TestWithParam<Generations> {};

TEST_P(RowGenerations, EveryRowReadsChecksAndCompacts) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "history.mdb", result = dir.path() / "compacted.mdb";
  DatabaseSpec spec;
  spec.version = GetParam().version;
  TableSpec t;
  t.name = "T";
  t.columns = GetParam().columns;
  t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}};
  t.rows = 12;
  spec.tables = {t};
  build_database(spec, source.string());

  const auto before = history::user_rows(source);
  ASSERT_EQ(before.at("T").size(), 12u);
  EXPECT_TRUE(check_integrity(DatabaseFile(source.string())).sound());
  const CompactionReport report = history::compact_keeping_rows(source, result);
  EXPECT_FALSE(report.lost_anything());
  EXPECT_EQ(history::user_rows(result), before) << "every row comes through unchanged";
}

INSTANTIATE_TEST_SUITE_P(History, RowGenerations, testing::ValuesIn(generations()),
                         [](const testing::TestParamInfo<Generations>& param_info) { return param_info.param.name; });

// A row of a fixed-length-only table holds no variable-column table; read
// as if it did, its last bytes would be taken for one. 0x7FFF0000 in the
// last LONG reads as a table of 0x7FFF offsets.
TEST(RowGenerationsBytes, ARowBelowEveryVariableColumnHoldsNoOffsetTable) {
  TableDef t;
  t.var_column_slots = 1;
  Column d;
  d.name = "d";
  d.type = ColumnType::Long;
  d.number = 0;
  d.flags = column_flag::kFixed;
  Column s;
  s.name = "s";
  s.type = ColumnType::Text;
  s.number = 1;
  s.var_index = 0;
  t.columns = {d, s};
  const std::vector<std::uint8_t> row = {0x01, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x01};
  const std::vector<Field> fields = crack_row(JetVersion::Jet4, t, row);
  ASSERT_TRUE(fields[0].present);
  EXPECT_EQ(decode_field(JetVersion::Jet4, d, fields[0]).integer, 0x7FFF0000);
  EXPECT_FALSE(fields[1].present);
}

// --- keys that are prefixes of others ---------------------------------------

// An ascending key part is its flag byte, then bytes that end in a
// terminator (text) or a segment count (binary), so parts do not prefix
// each other, but for one: an empty Binary value keys as its flag alone
// (7f), which begins the key of 0x00 (7f 00 ... 01). Such a part, alone,
// after text, or before a further (or null) part, makes one whole key a
// proper prefix of another.

struct PrefixKeys {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::vector<std::string> indexed;
  std::function<std::vector<Value>(std::uint64_t)> values;
};

std::vector<PrefixKeys> prefix_keys() {
  return {
      {"EmptyAndZeroByteBinary", {column("ID", ColumnType::Long), column("B", ColumnType::Binary, 20)}, {"B"},
       [](std::uint64_t r) {
         static const std::vector<std::vector<std::uint8_t>> b = {{}, {0x00}, {0x00, 0x00}, {0x01}, {}};
         return std::vector<Value>{integer_value(static_cast<std::int64_t>(r)), binary_value(b[r % b.size()])};
       }},
      {"TextThenEmptyOrZeroByteBinary",
       {column("ID", ColumnType::Long), column("S", ColumnType::Text, 20), column("B", ColumnType::Binary, 20)},
       {"S", "B"},
       [](std::uint64_t r) {
         static const char* text[] = {"", "same"};
         return std::vector<Value>{integer_value(static_cast<std::int64_t>(r)), text_value(text[r % 2]),
                                   binary_value(std::vector<std::uint8_t>(r % 3 == 0 ? 0 : 1, 0))};
       }},
      {"EmptyOrZeroByteBinaryThenLong",
       {column("ID", ColumnType::Long), column("B", ColumnType::Binary, 20), column("N", ColumnType::Long)},
       {"B", "N"},
       [](std::uint64_t r) {
         std::vector<Value> v{integer_value(static_cast<std::int64_t>(r)), binary_value(std::vector<std::uint8_t>(r % 2, 0)),
                              integer_value(static_cast<std::int64_t>(r % 3))};
         if (r % 4 == 2) v[2] = Value{};  // an empty B and a null N: the key 7f 00
         return v;
       }},
  };
}

class KeysThatPrefixOthers : public testing::TestWithParam<PrefixKeys> {};

// Sound: the check calls it so and the copy keeps the index. With its
// index destroyed: the rebuild sorts into the same order, and the result
// passes the compaction's own closing check.
TEST_P(KeysThatPrefixOthers, CompactAndRebuildInTheCheckOrder) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "keys.mdb";
  DatabaseSpec spec;
  TableSpec t;
  t.name = "T";
  t.columns = GetParam().columns;
  t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}, IndexSpec{"Keys", GetParam().indexed, false, false}};
  t.rows = 10;
  t.values = GetParam().values;
  spec.tables = {t};
  build_database(spec, source.string());
  {
    const DatabaseFile db(source.string());
    const TableDef table = db.load_table("T");
    std::vector<std::vector<std::uint8_t>> keys;
    db.for_each_index_entry(table, table.real_indexes.at(1), [&](const IndexEntry& e) {
      keys.push_back(e.key);
      return true;
    });
    bool prefix = false;
    for (const auto& a : keys)
      for (const auto& b : keys)
        prefix = prefix || (a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin()));
    ASSERT_TRUE(prefix) << "some key is a proper prefix of another";
  }
  const auto before = history::user_rows(source);
  EXPECT_TRUE(check_integrity(DatabaseFile(source.string())).sound());
  EXPECT_FALSE(history::compact_keeping_rows(source, dir.path() / "compacted.mdb").lost_anything());
  EXPECT_EQ(history::user_rows(dir.path() / "compacted.mdb"), before);

  std::uint32_t index_page = 0;
  {
    const DatabaseFile db(source.string());
    index_page = db.load_table("T").real_indexes.at(1).first_page;
  }
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{index_page} * kJet4PageSize), 16, 0xEE);
  jet_test::write_bytes(source, bytes);
  EXPECT_FALSE(check_integrity(DatabaseFile(source.string())).sound());
  history::compact_keeping_rows(source, dir.path() / "rebuilt.mdb");
  EXPECT_EQ(history::user_rows(dir.path() / "rebuilt.mdb"), before);
}

INSTANTIATE_TEST_SUITE_P(History, KeysThatPrefixOthers, testing::ValuesIn(prefix_keys()),
                         [](const testing::TestParamInfo<PrefixKeys>& param_info) { return param_info.param.name; });

// --- page maps that lost their pages ---------------------------------------

// Two indexed tables, one without an index, and enough small tables that
// the catalog takes more than one page.
DatabaseSpec tables_and_a_long_catalog() {
  DatabaseSpec spec;
  for (const char* name : {"Orders", "People", "Log"}) {
    TableSpec t;
    t.name = name;
    t.columns = {column("ID", ColumnType::Long), column("Name", ColumnType::Text, 30, 0.1, 1, 30),
                 column("Notes", ColumnType::Memo, 0, 0.2, 1, 2000)};
    if (t.name != "Log")
      t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}, IndexSpec{"Name", {"Name"}, false, false}};
    t.rows = 150;
    t.delete_share = 0.1;
    spec.tables.push_back(t);
  }
  for (int n = 0; n < 100; ++n) {
    TableSpec t;
    t.name = "Small" + std::to_string(n);
    t.columns = {column("ID", ColumnType::Long)};
    t.rows = 1;
    spec.tables.push_back(t);
  }
  return spec;
}

class ZeroedPageMap : public testing::TestWithParam<std::string> {};

// The map of a user table (with indexes and without), of a system table
// and of the catalog itself, zeroed after its type byte: it reads, and
// names no page. The check calls
// the file damaged, and every row comes back from the pages that name
// their table (the compaction lists no loss, having lost nothing).
TEST_P(ZeroedPageMap, RowsComeBackFromThePagesThatNameTheirTable) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "maps.mdb", result = dir.path() / "repaired.mdb";
  build_database(tables_and_a_long_catalog(), source.string());
  const auto before = history::user_rows(source);
  std::size_t system_rows = 0;
  UsageMapPointer map;
  {
    const DatabaseFile db(source.string());
    const TableDef t = GetParam() == "Catalog" ? db.load_table_def(kCatalogTableDefPage) : db.load_table(GetParam());
    map = t.owned_pages;
    db.for_each_row(t, [&](const RowView&) { return ++system_rows, true; });
  }
  ASSERT_GT(system_rows, 0u);
  history::zero_usage_map(source, map);
  EXPECT_FALSE(check_integrity(DatabaseFile(source.string())).sound());
  const CompactionReport report = history::compact_keeping_rows(source, result);
  EXPECT_FALSE(report.lost_anything());
  EXPECT_EQ(history::user_rows(result), before) << "every user row comes back";
  const DatabaseFile repaired(result.string());
  std::size_t after = 0;
  const TableDef t = GetParam() == "Catalog" ? repaired.load_table_def(kCatalogTableDefPage) : repaired.load_table(GetParam());
  repaired.for_each_row(t, [&](const RowView&) { return ++after, true; });
  if (GetParam() != "Catalog") {
    EXPECT_EQ(after, system_rows);
  }
}

INSTANTIATE_TEST_SUITE_P(History, ZeroedPageMap, testing::Values("Orders", "Log", "MSysACEs", "Catalog"),
                         [](const testing::TestParamInfo<std::string>& param_info) { return param_info.param; });

// A table without an index whose page map and free-space map are zeroed,
// and whose stored count lacks a row: nothing tells its pages from the
// pages the engine leaves behind with rows it no longer counts, so they
// stay out, and the loss is listed rather than passed over.
TEST(ZeroedPageMaps, PagesNothingVouchesForAreListedAsLost) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "maps.mdb", result = dir.path() / "repaired.mdb";
  build_database(tables_and_a_long_catalog(), source.string());
  UsageMapPointer owned, free_space;
  std::uint64_t count_at = 0;
  std::uint32_t rows = 0;
  {
    const DatabaseFile db(source.string());
    const TableDef t = db.load_table("Log");
    owned = t.owned_pages;
    free_space = t.free_space_pages;
    count_at = std::uint64_t{t.first_page} * db.pages().page_size() + t.offsets.row_count;
    rows = t.row_count;
  }
  ASSERT_GT(rows, 1u);
  history::zero_usage_map(source, owned);
  history::zero_usage_map(source, free_space);
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source);
  put_u32(&bytes[count_at], rows - 1);
  jet_test::write_bytes(source, bytes);
  const CompactionReport report = history::compact_keeping_rows(source, result);
  EXPECT_TRUE(std::any_of(report.losses.begin(), report.losses.end(),
                          [](const Loss& l) { return l.table == "Log" && l.kind == LossKind::Page; }))
      << "the loss is listed";
  EXPECT_EQ(history::user_rows(result).at("Orders").size(), history::user_rows(source).at("Orders").size());
}

// The catalog's map loses one of its pages: the catalog's indexes point at
// rows there, so the catalog is read by reading the file, and every table
// whose catalog row lay there keeps its name and its rows.
TEST(CatalogPageMap, APageTheMapLostIsReadBack) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "maps.mdb", result = dir.path() / "repaired.mdb";
  build_database(tables_and_a_long_catalog(), source.string());
  const auto before = history::user_rows(source);
  UsageMapPointer map;
  std::vector<std::uint32_t> pages;
  {
    const DatabaseFile db(source.string());
    map = db.load_table_def(kCatalogTableDefPage).owned_pages;
    pages = db.read_usage_map(map).pages;
  }
  ASSERT_GE(pages.size(), 2u) << "the catalog takes more than one page";
  ASSERT_TRUE(history::drop_page_from_map(source, map, pages.back()));
  EXPECT_FALSE(check_integrity(DatabaseFile(source.string())).sound());
  const CompactionReport report = history::compact_keeping_rows(source, result);
  EXPECT_FALSE(report.lost_anything());
  EXPECT_EQ(history::user_rows(result), before) << "every table comes back under its name, with its rows";
}

// --- long-value fields -----------------------------------------------------

// A memo field whose stored length no longer matches its bytes is a value
// other readers refuse: the check flags it, and the copy keeps the row
// with the value null and lists the loss; the value kept on its own page
// is kept, and every field the copy writes is well formed.
struct FieldSpoil {
  std::string name;
  std::function<std::uint32_t(std::uint32_t)> head;  // the spoilt head of an inline field
};

class LongValueFields : public testing::TestWithParam<FieldSpoil> {};

TEST_P(LongValueFields, AFieldOfTheWrongLengthIsFlaggedAndTheRowKept) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "memo.mdb", result = dir.path() / "repaired.mdb";
  DatabaseSpec spec;
  TableSpec t;
  t.name = "T";
  t.columns = {column("ID", ColumnType::Long), column("Notes", ColumnType::Memo)};
  t.rows = 2;
  t.values = [](std::uint64_t r) {
    return std::vector<Value>{integer_value(static_cast<std::int64_t>(r)), text_value(r == 0 ? "short" : std::string(3000, 'x'))};
  };
  spec.tables = {t};
  build_database(spec, source.string());
  std::vector<std::pair<std::uint64_t, std::uint32_t>> heads;  // where each field's head lies, and its value
  {
    const DatabaseFile db(source.string());
    const TableDef table = db.load_table("T");
    db.for_each_row(table, [&](const RowView& row) {
      for (const LongValueFieldAt& f : long_value_fields(db.version(), table, row.bytes))
        heads.emplace_back(history::row_offset(db, row.location) + f.offset, get_u32(&row.bytes[f.offset]));
      return true;
    });
  }
  ASSERT_EQ(heads.size(), 2u);
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source);
  for (const auto& [at, head] : heads)
    if (head & long_value::kInline) put_u32(&bytes[at], GetParam().head(head));
  jet_test::write_bytes(source, bytes);
  const CheckReport check = check_integrity(DatabaseFile(source.string()));
  EXPECT_FALSE(check.sound());
  const CompactionReport report = history::compact_keeping_rows(source, result);
  EXPECT_TRUE(report.lost_anything());
  EXPECT_EQ(history::user_rows(result).at("T").size(), 2u) << "the rows are kept";
  EXPECT_TRUE(history::long_value_fields_well_formed(result));
}

// The inline field of "short" (5 characters: 12 + 10 or so bytes) claims
// a byte more, or is retyped to point at a page chain or a single page
// while its bytes stay: a field longer than 12 bytes that points.
INSTANTIATE_TEST_SUITE_P(
    History, LongValueFields,
    testing::Values(FieldSpoil{"InlineClaimsAByteMore", [](std::uint32_t h) { return h + 1; }},
                    FieldSpoil{"RetypedToAPageChain", [](std::uint32_t h) { return h & ~long_value::kInline; }},
                    FieldSpoil{"RetypedToAPageChainOfNoBytes", [](std::uint32_t) { return 0u; }},
                    FieldSpoil{"RetypedToASinglePage",
                               [](std::uint32_t h) { return (h & ~long_value::kInline) | long_value::kSinglePage; }}),
    [](const testing::TestParamInfo<FieldSpoil>& param_info) { return param_info.param.name; });

}  // namespace
