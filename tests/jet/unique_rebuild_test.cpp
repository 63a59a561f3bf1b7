// A unique index that a repair rebuilds keys the rows no exact key exists
// for (here, text with characters no sort table weighs) as near the
// engine's order as is known, and such near keys may meet. The check must
// foresee it as the compaction finds it: the index loses its unique flag,
// the loss is listed, every row is kept, and the repair goes through
// under the plan the check made.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/check/integrity_check.h"
#include "jet/compact/table_compaction.h"
#include "jet/dao/dao.h"
#include "jet/read/database_file.h"
#include "tests/jet/jet_test_support.h"
#include "tests/jet/memory_page_sink.h"
#include "sampledb/database_builder.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
namespace fs = jet_test::fs;

// Two names that differ only in an emoji, which no sort table weighs.
// The builder keys only weighable text, so the rows are written as Ax12
// and Ax34 (compressed: FF FE and a byte a character) and then given
// their emoji in place, in as many bytes (UTF-16: A, then the surrogate
// pair of U+1F600 or U+1F601).
const std::vector<std::uint8_t> kStored[] = {{0xFF, 0xFE, 'A', 'x', '1', '2'}, {0xFF, 0xFE, 'A', 'x', '3', '4'}};
const std::vector<std::uint8_t> kEmoji[] = {{'A', 0x00, 0x3D, 0xD8, 0x00, 0xDE}, {'A', 0x00, 0x3D, 0xD8, 0x01, 0xDE}};

DatabaseSpec names() {
  DatabaseSpec spec;
  TableSpec t;
  t.name = "Names";
  t.columns = {column("ID", ColumnType::Long), column("Name", ColumnType::Text, 20)};
  t.indexes = {IndexSpec{"Name", {"Name"}, false, true}};
  t.rows = 3;
  t.values = [](std::uint64_t r) {
    static const char* text[] = {"Ax12", "Ax34", "Plain"};
    return std::vector<Value>{integer_value(static_cast<std::int64_t>(r)), text_value(text[r])};
  };
  spec.tables = {t};
  return spec;
}

void replace_once(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& from,
                  const std::vector<std::uint8_t>& to) {
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end());
  ASSERT_EQ(std::search(at + 1, bytes.end(), from.begin(), from.end()), bytes.end()) << "found once only";
  std::copy(to.begin(), to.end(), at);
}

// Names whose near keys meet, in a file whose index of them was destroyed
// (it must be rebuilt from the rows).
void write_names_with_a_destroyed_index(const fs::path& source) {
  build_database(names(), source.string());
  std::uint32_t index_page = 0;
  {
    const DatabaseFile db(source.string());
    index_page = db.load_table("Names").real_indexes.at(0).first_page;
  }
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source);
  for (int i = 0; i < 2; ++i) replace_once(bytes, kStored[i], kEmoji[i]);
  // The index's only page destroyed: it must be rebuilt from the rows.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{index_page} * kJet4PageSize), kJet4PageSize, 0);
  jet_test::write_bytes(source, bytes);
}

TEST(UniqueRebuild, NearKeysThatMeetCostTheUniqueFlagNotTheRepair) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "names.mdb", result = dir.path() / "repaired.mdb";
  write_names_with_a_destroyed_index(source);

  const CheckReport check = check_integrity(DatabaseFile(source.string()));
  const auto& salvage = check.salvage.tables;
  ASSERT_TRUE(std::any_of(salvage.begin(), salvage.end(), [](const auto& t) { return !t.second.no_longer_unique.empty(); }))
      << "the check foresees that the rebuilt index cannot stay unique";

  const std::vector<std::uint8_t> before = jet_test::read_bytes(source);
  DBEngine().CompactDatabase(source.string(), result.string());
  EXPECT_EQ(jet_test::read_bytes(source), before) << "the source is never changed";
  const DatabaseFile repaired(result.string());
  EXPECT_TRUE(check_integrity(repaired).clean());
  const TableDef names_table = repaired.load_table("Names");
  std::size_t rows = 0;
  repaired.for_each_row(names_table, [&](const RowView&) { return ++rows, true; });
  EXPECT_EQ(rows, 3u) << "every row is kept";
  EXPECT_EQ(names_table.real_indexes.at(0).flags & index_flag::kUnique, 0) << "the index allows duplicates now";
  bool listed = false;
  repaired.for_each_row(repaired.load_table("MSysCompactError"), [&](const RowView& row) {
    for (const Value& v : repaired.decode_row(repaired.load_table("MSysCompactError"), row.bytes))
      listed = listed || (v.kind == ValueKind::Text && v.text.find("can no longer be unique") != std::string::npos);
    return true;
  });
  EXPECT_TRUE(listed) << "the loss is listed in MSysCompactError";
}

// Table names whose exact keys we cannot make, and whose near keys meet:
// a sound catalog keeps both rows, since only exact keys tell two catalog
// rows to be one object twice.
TEST(UniqueRebuild, CatalogNamesWhoseNearKeysMeetAreBothKept) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "tables.mdb", result = dir.path() / "compacted.mdb";
  DatabaseSpec spec;
  for (const char* name : {"Ax12", "Ax34"}) {
    TableSpec t;
    t.name = name;
    t.columns = {column("ID", ColumnType::Long)};
    t.rows = 2;
    t.values = [](std::uint64_t r) { return std::vector<Value>{integer_value(static_cast<std::int64_t>(r))}; };
    spec.tables.push_back(t);
  }
  build_database(spec, source.string());
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source);
  for (int i = 0; i < 2; ++i) replace_once(bytes, kStored[i], kEmoji[i]);
  jet_test::write_bytes(source, bytes);

  EXPECT_TRUE(check_integrity(DatabaseFile(source.string())).sound());
  DBEngine().CompactDatabase(source.string(), result.string());
  const DatabaseFile compacted(result.string());
  EXPECT_EQ(compacted.tables(false).size(), 2u) << "both tables keep their catalog rows";
}

// The copy takes the unique flag away where the plan says so, and nowhere
// else: a plan that wrongly keeps it gets a copy that tells the verifier
// its rows share a key (which then refuses the file), never one that
// decides for itself.
TEST(UniqueRebuild, TheCopyFollowsThePlanAndReportsSharedKeys) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "names.mdb";
  write_names_with_a_destroyed_index(source);
  const DatabaseFile db(source.string());
  const CheckReport check = check_integrity(db);
  const TableDef def = db.load_table("Names");
  const TableSalvage& planned = check.salvage.tables.at(def.first_page);
  const int index = def.real_indexes.at(0).number;
  ASSERT_TRUE(planned.no_longer_unique.count(index));

  TableSalvage wrong = planned;
  wrong.no_longer_unique.clear();
  for (const TableSalvage* salvage : {&planned, static_cast<const TableSalvage*>(&wrong)}) {
    jet_test::MemoryPageSink sink;
    TableJob job;
    job.def = def;
    job.salvage = salvage;
    job.definition_pages = {sink.allocate()};
    const CompactedTable copied = compact_table(db, job, TableIdMap{}, KeyContext::of(db.pages().header()), sink);
    EXPECT_EQ(copied.unique_dropped, salvage->no_longer_unique) << "the flag goes as the plan says";
    EXPECT_EQ(copied.shared_keys, std::set<int>{index}) << "the verifier hears of the shared key";
  }
}

}  // namespace
