// Repair: copies of corpus databases and of a sample database, each
// damaged in one of the ways real files are (damage_maker.h), compact into
// a sound file: our check finds nothing even to tidy, mdbtools and
// mdb-reader read every table of it, every row that lay on an undamaged
// page (and whose long values did) comes through unchanged, the tables the
// damage meant to lose are gone, and MSysCompactError lists every loss.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "jet/check/integrity_check.h"
#include "jet/dao/dao.h"
#include "jet/query/value_text.h"
#include "tests/jet/compact_support.h"
#include "tests/jet/damage_maker.h"
#include "tests/jet/repair_oracle.h"
#include "sampledb/database_builder.h"
#include "sampledb/sample_description.h"

namespace {

using namespace mervane::jet;
namespace fs = jet_test::fs;

// One pairing of a source database with one kind of damage. cases() builds the pairs without
// looking at the disk, so the test body decides whether a pair can run or must be skipped.
struct RepairCase {
  std::string database;  // under the corpus, or "sample" for a sample database
  damage::Damage damage;
};

// Puts a private source.mdb into `dir`, either built on the spot or copied from the corpus, so
// that the damage applied later never touches the corpus itself. The word "sample" is a marker and
// not a path; for any other name the callers first check that the corpus file exists.
fs::path make_source(const std::string& database, const fs::path& dir) {
  if (database == "sample") {
    const fs::path file = dir / "source.mdb";
    sampledb::build_database(sampledb::sample_spec(JetVersion::Jet4, 2 << 20, 7, true), file.string());
    return file;
  }
  return jet_test::copy_into(jet_test::corpus_dir() / database, dir, "source.mdb");
}

class Repair : public testing::TestWithParam<RepairCase> {};

TEST_P(Repair, DamagedCopyCompactsSoundAndKeepsEveryRowOnUndamagedPages) {
  const RepairCase& c = GetParam();
  if (c.database != "sample" && !fs::exists(jet_test::corpus_dir() / c.database))
    GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  jet_test::TempDir dir;
  const fs::path source = make_source(c.database, dir.path());
  // The reference copy must be taken before the damage is applied, because the rows the result is
  // measured against are read from it.
  const fs::path sound = jet_test::copy_into(source, dir.path(), "sound.mdb");
  // Damages the source in place and reports what was hit: the pages spoiled, the tables meant to
  // be lost, and whether a loss must be recorded in any case. The checks below rest on this
  // record.
  const damage::Spoiled spoiled = c.damage.apply(source);
  if (!spoiled.applied) GTEST_SKIP() << c.database << " has nothing this damage needs";
  // Read after the damage and before the compaction, so that the comparison below shows whether
  // the compaction wrote to its source.
  const std::vector<std::uint8_t> damaged_bytes = jet_test::read_bytes(source);

  const fs::path result = dir.path() / "result.mdb";
  const CompactionReport report = DBEngine().CompactDatabase(source.string(), result.string());
  EXPECT_EQ(jet_test::read_bytes(source), damaged_bytes) << "the damaged source was changed";

  const DatabaseFile repaired(result.string());
  // A finding of any severity fails here, even one that only suggests tidying.
  for (const Finding& f : check_integrity(repaired).findings)
    ADD_FAILURE() << "the result is not clean: " << f.table << ": " << f.message;

  // Every row of a table the damage did not aim at, resting only on
  // unspoiled pages, is in the result as it was.
  const DatabaseFile original(sound.string());
  // Tables in this set are left out of the row comparison below, since the test makes no promise
  // about their single rows.
  const std::set<std::string> at_risk = repair_oracle::tables_at_risk(original, spoiled);
  const auto before = repair_oracle::rows_by_table(original);
  const auto after = repair_oracle::rows_by_table(repaired);
  bool lost_rows = false;
  for (const auto& [table, rows] : before) {
    if (at_risk.count(table)) continue;
    // This has to be an ASSERT: after.at(table) below throws when the table is missing.
    ASSERT_EQ(after.count(table), 1U) << "table " << table << " was lost";
    // Rows are matched by their text and not by position, and a multiset keeps equal rows apart.
    // If a table held two equal rows and only one came through, the first lookup uses it up and
    // the second finds nothing.
    std::multiset<std::string> kept;
    for (const repair_oracle::Row& r : after.at(table)) kept.insert(r.text);
    for (const repair_oracle::Row& r : rows) {
      auto found = kept.find(r.text);
      // A row may rest on several pages, those of its long values included. One spoiled page among
      // them is enough to excuse its loss.
      const bool untouched = std::none_of(r.pages.begin(), r.pages.end(), [&](std::uint32_t p) { return spoiled.pages.count(p); });
      if (found != kept.end()) {
        // Erasing through the iterator removes a single copy; erasing by value would drop all
        // equal rows at once and report false losses.
        kept.erase(found);
      } else {
        EXPECT_FALSE(untouched) << "a row of " << table << " on undamaged pages was lost";
        // Set for excused losses too: a row may be lost with its page, but the report must then
        // say so.
        lost_rows = true;
      }
    }
  }
  for (const std::string& table : spoiled.tables) EXPECT_EQ(after.count(table), 0U) << table << " should be lost";
  if (lost_rows || !spoiled.tables.empty() || spoiled.loses_something) {
    EXPECT_TRUE(report.lost_anything()) << "a loss went unrecorded";
  }

  // MSysCompactError lists every loss, and both readers read it.
  if (report.lost_anything()) {
    std::uint32_t listed = 0;
    const TableDef errors = repaired.load_table("MSysCompactError");
    // The comma expression counts the row and then returns true, which keeps the iteration going.
    repaired.for_each_row(errors, [&](const RowView&) { return ++listed, true; });
    EXPECT_EQ(listed, report.losses.size());
    if (jet_test::have_tool("mdb-export")) {
      // The export begins with a header line, hence the one extra: three losses give four CSV
      // rows.
      EXPECT_EQ(jet_test::parse_csv(jet_test::run("mdb-export " + jet_test::shell_quote(result.string()) +
                                                  " MSysCompactError")).size(),
                report.losses.size() + 1);
    }
    if (compact_test::have_mdb_reader()) {
      int status = -1;
      // Error output is merged into the dump so that a failed run shows its reason in the message
      // below.
      const std::string dump = jet_test::run("node " + jet_test::shell_quote(compact_test::dump_script().string()) + " " +
                                                 jet_test::shell_quote(result.string()) + " MSysCompactError 2>&1",
                                             &status);
      EXPECT_EQ(status, 0) << dump;
    }
  }

  // Both independent readers read every table of the result.
  if (jet_test::have_tool("mdb-export")) {
    for (const std::string& table : compact_test::mdb_tables(result)) {
      int status = -1;
      // Only the exit status matters here, so the output is thrown away. The status starts at -1,
      // which keeps a command that never ran from passing as a success.
      jet_test::run("mdb-export " + jet_test::shell_quote(result.string()) + " " + jet_test::shell_quote(table) +
                        " >/dev/null 2>&1",
                    &status);
      EXPECT_EQ(status, 0) << "mdb-export fails on " << table;
    }
  }
  if (compact_test::have_mdb_reader()) {
    int status = -1;
    const std::string dump = compact_test::mdb_reader_dump(result, &status);
    EXPECT_EQ(status, 0) << dump;
  }
}

std::vector<RepairCase> cases() {
  std::vector<RepairCase> out;
  for (const char* database : {"jet4/testV2000.mdb", "jet3/test2V1997.mdb", "jet4/indexTestV2000.mdb",
                               "real/Harel21_AccessProject_library.mdb",
                               "real/alexandredrefahl_greenhouse-control_dados.mdb", "sample"})
    for (const damage::Damage& d : damage::all()) out.push_back({database, d});
  // An ACE file whose spoilt catalog row had grown onto another page, its
  // slot holding a pointer to it.
  for (const damage::Damage& d : damage::all())
    if (d.name == std::string("CatalogParentAndTypeSpoiled")) out.push_back({"ace/odbcLinkerTestV2007.accdb", d});
  return out;
}

// GoogleTest wants unique names made of letters, digits and underscores. The stem is cut to 24
// characters, which still tells the databases in cases() apart, and other characters become
// underscores: "jet4/testV2000.mdb" gives "testV2000_" and the damage's name.
std::string case_name(const testing::TestParamInfo<RepairCase>& param_info) {
  std::string name = fs::path(param_info.param.database).stem().string().substr(0, 24) + "_" + param_info.param.damage.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Damaged, Repair, testing::ValuesIn(cases()), case_name);

}  // namespace

namespace {

// A unique index whose pages are destroyed, over rows of which two came to
// share a key: the repair rebuilds the index from the rows, keeps both rows,
// lets the index allow duplicates and lists that loss.
TEST(RepairUniqueIndex, RowsThatShareAKeyAreAllKeptAndTheIndexLosesItsUniqueness) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb";
  sampledb::TableSpec parts;
  parts.name = "Parts";
  parts.columns = {sampledb::column("Code", ColumnType::Long), sampledb::column("Label", ColumnType::Text, 20)};
  parts.indexes = {sampledb::IndexSpec{"CodeUnique", {"Code"}, false, true}};
  parts.rows = 40;
  parts.values = [](std::uint64_t row) {
    Value code, label;
    code.kind = ValueKind::Integer;
    // Codes run from 1000 to 1039 without repeats. The builder refuses a unique index over equal
    // keys, so the shared key has to be patched into the finished file.
    code.integer = static_cast<std::int64_t>(1000 + row);
    label.kind = ValueKind::Text;
    label.text = "part " + std::to_string(row);
    return std::vector<Value>{code, label};
  };
  sampledb::DatabaseSpec spec;
  spec.version = JetVersion::Jet4;
  spec.tables = {parts};
  sampledb::build_database(spec, source.string());

  std::uint32_t root = 0;
  std::uint64_t second_code_at = 0;
  {
    const DatabaseFile db(source.string());
    const TableDef t = db.load_table("Parts");
    root = t.real_indexes.front().first_page;
    int seen = 0;
    db.for_each_row(t, [&](const RowView& row) {
      // Passes over the first row, works on the second and then stops the iteration by returning
      // false.
      if (++seen < 2) return true;
      const std::vector<Field> fields = crack_row(db.version(), t, row.bytes);
      const std::vector<std::uint8_t> page = db.pages().read_page(row.location.page);
      const auto* in_page = std::search(page.begin(), page.end(), row.bytes.begin(), row.bytes.end()).base();
      // File offset of the second row's code: start of the page, plus the row's place in the page,
      // plus the field's place in the row. With 4096-byte pages, a row at 3000 on page 5 and the
      // field 2 bytes in, that is 20480 + 3000 + 2 = 23482. The last subtraction holds only while
      // the field's bytes point into row.bytes.
      second_code_at = std::uint64_t{row.location.page} * db.pages().page_size() +
                       static_cast<std::uint64_t>(in_page - page.data()) +
                       static_cast<std::uint64_t>(fields[0].bytes.data() - row.bytes.data());
      return false;
    });
  }
  // The value is little-endian, 0x03E8, and replaces 1001.
  damage::patch(source, second_code_at, {0xE8, 0x03, 0x00, 0x00});  // 1000, the first row's code
  // With its root page zeroed the index cannot be read, so its keys can come only from the rows.
  damage::fill_page(source, root, kJet4PageSize, 0);

  const fs::path result = dir.path() / "result.mdb";
  const CompactionReport report = DBEngine().CompactDatabase(source.string(), result.string());
  ASSERT_EQ(report.losses.size(), 1U);
  EXPECT_EQ(report.losses.front().kind, LossKind::Uniqueness);
  const DatabaseFile repaired(result.string());
  EXPECT_TRUE(check_integrity(repaired).clean());
  const TableDef t = repaired.load_table("Parts");
  EXPECT_EQ(t.row_count, 40U);
  EXPECT_EQ(t.real_indexes.front().flags & index_flag::kUnique, 0);
  std::uint32_t entries = 0;
  // Counts entries as well as rows: 40 entries for 40 rows shows that both rows with code 1000 are
  // indexed.
  repaired.for_each_index_entry(t, t.real_indexes.front(), [&](const IndexEntry&) { return ++entries, true; });
  EXPECT_EQ(entries, 40U);
}

// A damaged offset table gives the last Memo of a row bytes that begin
// three bytes into an earlier Memo's inline value and run over the Text
// between them, as a flipped bit of a real Jet 3 file did: that Memo
// cannot be read and is made null, while the values whose bytes it spans
// come through unchanged. Blanking its bytes had cleared the earlier
// Memo's inline flag, and the compaction had stopped on it.
class RepairOverlappingMemo : public testing::TestWithParam<JetVersion> {};

TEST_P(RepairOverlappingMemo, TheUnreadableMemoIsNullAndTheValuesItSpansAreKept) {
  const JetVersion version = GetParam();
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb";
  sampledb::TableSpec jobs;
  jobs.name = "Jobs";
  jobs.columns = {sampledb::column("ID", ColumnType::Long), sampledb::column("Notes", ColumnType::Memo),
                  sampledb::column("Tag", ColumnType::Text, 20), sampledb::column("Extra", ColumnType::Text, 20),
                  sampledb::column("Comment", ColumnType::Memo)};
  jobs.rows = 3;
  jobs.values = [](std::uint64_t row) {
    Value id;
    id.kind = ValueKind::Integer;
    id.integer = static_cast<std::int64_t>(row + 1);
    return std::vector<Value>{id, text_value("Needs a backup of the server " + std::to_string(row)),
                              text_value("High"), Value{}, text_value("Backup tested " + std::to_string(row))};
  };
  sampledb::DatabaseSpec spec;
  spec.version = version;
  spec.tables = {jobs};
  sampledb::build_database(spec, source.string());

  std::vector<std::string> rows_before;
  {
    const DatabaseFile db(source.string());
    const TableDef t = db.load_table("Jobs");
    bool first = true;
    db.for_each_row(t, [&](const RowView& row) {
      std::string text;
      for (const Value& v : db.decode_row(t, row.bytes)) text += value_to_text(v) + "|";
      rows_before.push_back(text);
      if (!first) return true;
      first = false;
      const std::vector<Field> fields = crack_row(db.version(), t, row.bytes);
      const auto notes = static_cast<std::size_t>(fields[1].bytes.data() - row.bytes.data());
      EXPECT_NE(fields[1].bytes[3] & 0x80, 0) << "the fixture needs Notes held inline";
      const std::vector<std::uint8_t> page = db.pages().read_page(row.location.page);
      const auto* in_page = std::search(page.begin(), page.end(), row.bytes.begin(), row.bytes.end()).base();
      const std::uint64_t row_at = std::uint64_t{row.location.page} * db.pages().page_size() +
                                   static_cast<std::uint64_t>(in_page - page.data());
      // Comment's entry in the offset table, read from the row's end.
      const std::size_t size = row.bytes.size();
      const std::size_t columns = version == JetVersion::Jet3 ? row.bytes[0] : get_u16(row.bytes.data());
      const std::size_t mask = (columns + 7) / 8;
      const std::size_t comment = t.columns[4].var_index;
      const std::uint16_t start = static_cast<std::uint16_t>(notes + 3);
      if (version == JetVersion::Jet3)
        damage::patch(source, row_at + size - mask - 2 - comment, {static_cast<std::uint8_t>(start)});
      else
        damage::patch(source, row_at + size - mask - 4 - 2 * comment,
                      {static_cast<std::uint8_t>(start & 0xFF), static_cast<std::uint8_t>(start >> 8)});
      return true;
    });
  }

  const fs::path result = dir.path() / "result.mdb";
  const CompactionReport report = DBEngine().CompactDatabase(source.string(), result.string());
  ASSERT_EQ(report.losses.size(), 1U);
  EXPECT_EQ(report.losses.front().kind, LossKind::Value);
  EXPECT_NE(report.losses.front().description.find("'Comment'"), std::string::npos) << report.losses.front().description;
  const DatabaseFile repaired(result.string());
  EXPECT_TRUE(check_integrity(repaired).clean());
  std::vector<std::string> rows_after;
  const TableDef t = repaired.load_table("Jobs");
  repaired.for_each_row(t, [&](const RowView& row) {
    std::string text;
    for (const Value& v : repaired.decode_row(t, row.bytes)) text += value_to_text(v) + "|";
    rows_after.push_back(text);
    return true;
  });
  ASSERT_EQ(rows_after.size(), 3U);
  EXPECT_EQ(rows_after[0], "1|Needs a backup of the server 0|High|||");
  EXPECT_EQ(rows_after[1], rows_before[1]);
  EXPECT_EQ(rows_after[2], rows_before[2]);
}

INSTANTIATE_TEST_SUITE_P(Versions, RepairOverlappingMemo, testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const testing::TestParamInfo<JetVersion>& param_info) {
                           return std::string(param_info.param == JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

// A flipped bit gives the last column of a definition the number of the
// first: two columns share a bit of the null mask, and the later one reads
// the other's values. The repair gives it the one number free, its own
// here, and lists the guess; every row comes through whole. The shared
// number had been copied into the compacted definition, whose closing
// check then failed, and nothing was repaired.
class RepairSharedColumnNumber : public testing::TestWithParam<JetVersion> {};

TEST_P(RepairSharedColumnNumber, TheLaterColumnTakesTheFreeNumberAndEveryRowComesThrough) {
  const JetVersion version = GetParam();
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb";
  sampledb::TableSpec parts;
  parts.name = "Parts";
  parts.columns = {sampledb::column("Code", ColumnType::Long), sampledb::column("Label", ColumnType::Text, 20),
                   sampledb::column("Note", ColumnType::Text, 40), sampledb::column("Size", ColumnType::Long)};
  parts.rows = 20;
  parts.values = [](std::uint64_t row) {
    Value code, size;
    code.kind = size.kind = ValueKind::Integer;
    code.integer = static_cast<std::int64_t>(100 + row);
    size.integer = static_cast<std::int64_t>(row * 7);
    return std::vector<Value>{code, text_value("part " + std::to_string(row)),
                              row % 3 == 0 ? Value{} : text_value("note " + std::to_string(row)), size};
  };
  sampledb::DatabaseSpec spec;
  spec.version = version;
  spec.tables = {parts};
  sampledb::build_database(spec, source.string());

  auto rows_of = [](const DatabaseFile& db) {
    std::vector<std::string> rows;
    const TableDef t = db.load_table("Parts");
    db.for_each_row(t, [&](const RowView& row) {
      std::string text;
      for (const Value& v : db.decode_row(t, row.bytes)) text += value_to_text(v) + "|";
      rows.push_back(text);
      return true;
    });
    return rows;
  };
  std::vector<std::string> before;
  {
    const DatabaseFile db(source.string());
    before = rows_of(db);
    const TableDef t = db.load_table("Parts");
    const std::uint16_t first = t.offsets.column_places.front().column_number;
    damage::patch(source, std::uint64_t{t.first_page} * db.pages().page_size() + t.offsets.column_places.back().number_at,
                  {static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(first >> 8)});
  }
  EXPECT_FALSE(check_integrity(DatabaseFile(source.string())).clean());

  const fs::path result = dir.path() / "result.mdb";
  const CompactionReport report = DBEngine().CompactDatabase(source.string(), result.string());
  ASSERT_EQ(report.losses.size(), 1U);
  EXPECT_EQ(report.losses.front().kind, LossKind::Value);
  EXPECT_NE(report.losses.front().description.find("which another column has too"), std::string::npos)
      << report.losses.front().description;
  const DatabaseFile repaired(result.string());
  EXPECT_TRUE(check_integrity(repaired).clean());
  EXPECT_EQ(rows_of(repaired), before);
}

INSTANTIATE_TEST_SUITE_P(Versions, RepairSharedColumnNumber, testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const testing::TestParamInfo<JetVersion>& param_info) {
                           return std::string(param_info.param == JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

// A flipped bit turns the catalog's column Flags into "FLags": the
// definition still reads, but readers bind the catalog's columns by their
// exact names, and the compacted catalog, copied with that name, had been
// one the engine's own reader refused, so the compaction failed. The
// catalog is read through the definition every file holds, with nothing
// lost, and written with it.
class RepairCatalogColumnName : public testing::TestWithParam<JetVersion> {};

TEST_P(RepairCatalogColumnName, ALetterOfAnotherCaseIsRepairedAndNothingIsLost) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb";
  sampledb::build_database(sampledb::sample_spec(GetParam(), 64 << 10, 3, false), source.string());
  std::vector<std::string> tables;
  {
    const DatabaseFile db(source.string());
    for (const CatalogEntry& e : db.tables(true)) tables.push_back(e.name);
    const std::vector<std::uint8_t> page = db.pages().read_page(kCatalogTableDefPage);
    const std::vector<std::uint8_t> name = GetParam() == JetVersion::Jet3
                                               ? std::vector<std::uint8_t>{'F', 'l', 'a', 'g', 's'}
                                               : std::vector<std::uint8_t>{'F', 0, 'l', 0, 'a', 0, 'g', 0, 's', 0};
    const auto at = std::search(page.begin(), page.end(), name.begin(), name.end());
    ASSERT_NE(at, page.end());
    const auto letter = static_cast<std::uint64_t>(at - page.begin()) + (GetParam() == JetVersion::Jet3 ? 1 : 2);
    damage::patch(source, std::uint64_t{kCatalogTableDefPage} * db.pages().page_size() + letter, {'L'});
  }

  const fs::path result = dir.path() / "result.mdb";
  const CompactionReport report = DBEngine().CompactDatabase(source.string(), result.string());
  EXPECT_TRUE(report.losses.empty());
  const DatabaseFile repaired(result.string());
  EXPECT_TRUE(check_integrity(repaired).clean());
  std::vector<std::string> after;
  for (const CatalogEntry& e : repaired.tables(true)) after.push_back(e.name);
  EXPECT_EQ(after, tables);
}

INSTANTIATE_TEST_SUITE_P(Versions, RepairCatalogColumnName, testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const testing::TestParamInfo<JetVersion>& param_info) {
                           return std::string(param_info.param == JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

// The catalog row of the biggest user table of `database` (copied into
// `dir` as `source`) spoilt by `spoil`, given the file, the database and
// the row: the table's definition and rows are sound, so it comes through
// with every row under a name of its own, and the lost name is listed.
using CatalogRowSpoiler = std::function<void(const fs::path&, const DatabaseFile&, const CatalogEntry&)>;

void expect_table_recovered_under_a_name_of_its_own(const std::string& database, const CatalogRowSpoiler& spoil) {
  if (database != "sample" && !fs::exists(jet_test::corpus_dir() / database))
    GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  jet_test::TempDir dir;
  const fs::path source = make_source(database, dir.path());
  std::string lost;
  std::uint32_t definition = 0;
  std::vector<repair_oracle::Row> rows;
  {
    const DatabaseFile db(source.string());
    const auto t = damage::biggest_user_table(db);
    ASSERT_TRUE(t);
    lost = t->name;
    definition = t->first_page;
    rows = repair_oracle::rows_by_table(db).at(lost);
    for (const CatalogEntry& e : db.tables(false))
      if (e.name == lost) spoil(source, db, e);
  }

  const fs::path result = dir.path() / "result.mdb";
  const CompactionReport report = DBEngine().CompactDatabase(source.string(), result.string());

  const std::string adopted = "Recovered table " + std::to_string(definition);
  const auto named = std::find_if(report.losses.begin(), report.losses.end(),
                                  [](const Loss& l) { return l.kind == LossKind::Name; });
  ASSERT_NE(named, report.losses.end());
  EXPECT_EQ(named->table, adopted);
  EXPECT_EQ(std::count_if(report.losses.begin(), report.losses.end(),
                          [](const Loss& l) { return l.kind == LossKind::Name; }),
            1);
  const DatabaseFile repaired(result.string());
  EXPECT_TRUE(check_integrity(repaired).clean());
  const auto after = repair_oracle::rows_by_table(repaired);
  EXPECT_EQ(after.count(lost), 0U);
  ASSERT_EQ(after.count(adopted), 1U);
  std::multiset<std::string> before_rows, after_rows;
  for (const repair_oracle::Row& r : rows) before_rows.insert(r.text);
  for (const repair_oracle::Row& r : after.at(adopted)) after_rows.insert(r.text);
  EXPECT_EQ(after_rows, before_rows);
  if (jet_test::have_tool("mdb-export")) {
    int status = -1;
    jet_test::run("mdb-export " + jet_test::shell_quote(result.string()) + " " + jet_test::shell_quote(adopted) +
                      " >/dev/null 2>&1",
                  &status);
    EXPECT_EQ(status, 0);
  }
}

// The catalog row of a table made unreadable (its offset sent past its
// page): the table's definition and rows are sound, so it comes through
// with every row under a name of its own, and the lost name is listed.
class RepairLostCatalogRow : public testing::TestWithParam<std::string> {};

// The row's offset sent past its page.
TEST_P(RepairLostCatalogRow, TheTableComesThroughUnderANameOfItsOwn) {
  expect_table_recovered_under_a_name_of_its_own(GetParam(), [](const fs::path& source, const DatabaseFile& db,
                                                                const CatalogEntry& e) {
    const std::size_t offsets = db.version() == JetVersion::Jet3 ? data_page::kRowCountJet3 : data_page::kRowCountJet4;
    damage::patch(source, std::uint64_t{e.location.page} * db.pages().page_size() + offsets + 2 + 2 * e.location.row,
                  {0xFF, 0x1F});
  });
}

// The Name's offset set to 0, as a flipped bit of a real file had it: the
// name then begins at the row's start and holds the table's id, which the
// compaction rewrites. Kept, the row had read back with another name, and
// the compaction had failed its own verification.
TEST_P(RepairLostCatalogRow, ANameLaidOverTheIdLosesTheRowNotTheTable) {
  expect_table_recovered_under_a_name_of_its_own(GetParam(), [](const fs::path& source, const DatabaseFile& db,
                                                                const CatalogEntry& e) {
    const TableDef objects = db.load_table_def(kCatalogTableDefPage);
    const auto name = std::find_if(objects.columns.begin(), objects.columns.end(),
                                   [](const Column& c) { return c.name == "Name"; });
    ASSERT_NE(name, objects.columns.end());
    std::vector<std::uint8_t> row;
    std::uint64_t row_at = 0;
    db.for_each_row(objects, [&](const RowView& r) {
      if (r.location != e.location) return true;
      row.assign(r.bytes.begin(), r.bytes.end());
      const std::vector<std::uint8_t> page = db.pages().read_page(r.location.page);
      const auto* in_page = std::search(page.begin(), page.end(), r.bytes.begin(), r.bytes.end()).base();
      row_at = std::uint64_t{r.location.page} * db.pages().page_size() + static_cast<std::uint64_t>(in_page - page.data());
      return false;
    });
    ASSERT_FALSE(row.empty());
    const bool jet3 = db.version() == JetVersion::Jet3;
    const std::size_t mask = ((jet3 ? row[0] : get_u16(row.data())) + 7U) / 8;
    // The entry of the Name in the offset table, read from the row's end.
    if (jet3)
      damage::patch(source, row_at + row.size() - 2 - mask - (row.size() - 1) / 256 - name->var_index, {0});
    else
      damage::patch(source, row_at + row.size() - mask - 4 - 2 * name->var_index, {0, 0});
  });
}

INSTANTIATE_TEST_SUITE_P(Databases, RepairLostCatalogRow,
                         testing::Values("jet4/testV2000.mdb", "jet3/test2V1997.mdb",
                                         "real/Harel21_AccessProject_library.mdb", "sample"),
                         [](const testing::TestParamInfo<std::string>& param_info) {
                           // Same replacement of characters as in case_name, without the cut,
                           // since no damage name is appended here.
                           std::string name = fs::path(param_info.param).stem().string();
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
