// Relationships written by the sample-database maker, held against the
// real engine's: the corpus's indexTest databases (Jet 3 and Jet 4) have
// two relationships between three tables, and the same tables and
// relationships made by the maker must carry the same foreign-key logical
// index blocks (apart from the pages they name), real indexes of the same
// shape, the same MSysRelationships rows and the same catalog objects. Then
// the description mistakes the maker refuses, leaving nothing behind, and
// the text form of a relationship.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/failure.h"
#include "jet/read/database_file.h"
#include "tests/jet/compact_support.h"
#include "sampledb/database_builder.h"
#include "sampledb/description_text.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
using compact_test::path;
namespace fs = jet_test::fs;

// Table1's otherfk1 refers to Table2 (cascading deletes) and otherfk2 to
// Table3 (cascading updates), made in that order, as in indexTest.
DatabaseSpec index_test_tables(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec one;
  one.name = "Table1";
  one.columns = {column("id", ColumnType::Long), column("otherfk1", ColumnType::Long), column("otherfk2", ColumnType::Long),
                 column("data", ColumnType::Text, 50), column("otherfk3", ColumnType::Long)};
  // Order matters here: PrimaryKey stands last, so the NoPrimaryKey mistake can take it away with
  // pop_back. Table2 and Table3 get the same list by copy, with "id" as the one key column.
  one.indexes = {IndexSpec{"id", {"id"}, false, false}, IndexSpec{"PrimaryKey", {"id"}, true, true}};
  one.rows = 4;
  TableSpec two;
  two.name = "Table2";
  two.columns = {column("id", ColumnType::Long), column("data", ColumnType::Text, 50)};
  two.indexes = one.indexes;
  two.rows = 3;
  // Copied once Table2 is complete, so Table3 differs in its name and row count alone.
  TableSpec three = two;
  three.name = "Table3";
  three.rows = 4;
  spec.tables = {one, two, three};
  // The empty first field leaves naming to the maker. The three flags at the end are enforced,
  // cascading updates and cascading deletes, in that order.
  spec.relationships = {RelationshipSpec{"", "Table1", {"otherfk1"}, "Table2", true, false, true},
                        RelationshipSpec{"", "Table1", {"otherfk2"}, "Table3", true, true, false}};
  return spec;
}

// A foreign key as its definition holds it, with the tables it names by
// name: the logical index block with the related page blanked, and the
// related table's name and the referring columns' names.
struct ForeignKey {
  std::vector<std::uint8_t> block;
  std::string related_table;
  // Looked up in the table that holds the block. On the referenced side these are therefore its
  // own indexed columns, not those of Table1.
  std::vector<std::string> columns;
  std::uint8_t real_index_flags = 0;
  // Compares each member in turn, so a field added to this struct joins the comparison with the
  // corpus without further work.
  friend bool operator==(const ForeignKey&, const ForeignKey&) = default;
};

// Collects the foreign-key logical indexes of one table, keyed by index name. The map makes the
// comparison independent of the order in which the definition lists them, while a wrong name still
// shows as a difference.
std::map<std::string, ForeignKey> foreign_keys(const path& db, const std::string& table) {
  const DatabaseFile file(db.string());
  // Page numbers differ between two files with the same content, so related tables are compared by
  // name. This map leads from a table's definition page to that name.
  std::map<std::uint32_t, std::string> names;
  for (const CatalogEntry& e : file.tables(false)) names[e.table_page()] = e.name;
  const TableDef def = file.load_table(table);
  const tdef::Layout& layout = tdef_layout(file.version());
  std::map<std::string, ForeignKey> out;
  for (std::size_t i = 0; i < def.logical_indexes.size(); ++i) {
    const LogicalIndex& li = def.logical_indexes[i];
    if (li.kind != IndexKind::ForeignKey) continue;
    ForeignKey fk;
    // The recorded offset points at the related-page field inside the block, so the field's own
    // distance from the block's start is taken off. With the field at byte 500 and 12 bytes into
    // its block, the block would start at 488.
    const std::size_t start = def.offsets.related_table_page[i] - layout.li_rel_table_page;
    fk.block.assign(def.raw.begin() + static_cast<std::ptrdiff_t>(start),
                    def.raw.begin() + static_cast<std::ptrdiff_t>(start + layout.logical_index_size));
    // Blanks the four bytes of the page number, which may rightly differ between the files. All
    // other bytes of the block must match.
    std::fill_n(fk.block.begin() + static_cast<std::ptrdiff_t>(layout.li_rel_table_page), 4, 0);
    // A page that the map does not know gives an empty name, which then shows up in the
    // comparison.
    fk.related_table = names[li.related_table_page];
    // at() throws on a number outside the list, a negative one included since the cast makes it
    // huge, so a bad reference fails the test instead of reading past the end.
    const RealIndex& real = def.real_indexes.at(static_cast<std::size_t>(li.real_index));
    // Keeps the order of the index's columns and matches them by column number, not by position in
    // the definition.
    for (const IndexColumn& ic : real.columns)
      for (const Column& c : def.columns)
        if (c.number == ic.column_number) fk.columns.push_back(c.name);
    fk.real_index_flags = real.flags;
    out[li.name] = fk;
  }
  return out;
}

// mdb-export's rows of `table` whose column `column` passes `keep`, sorted.
std::vector<std::vector<std::string>> exported_rows(const path& db, const std::string& table, const std::string& column,
                                                    const std::function<bool(const std::string&)>& keep) {
  auto rows = jet_test::parse_csv(jet_test::run("mdb-export " + jet_test::shell_quote(db.string()) + " " + table));
  // No output means no header row, and rows[0] below must not be touched.
  if (rows.empty()) return rows;
  // If the header lacks the column, this equals the header's length; the bounds check below then
  // drops each row no longer than the header.
  const auto at = static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), column) - rows[0].begin());
  std::vector<std::vector<std::string>> kept;
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (at < rows[r].size() && keep(rows[r][at])) kept.push_back(rows[r]);
  std::sort(kept.begin(), kept.end());
  return kept;
}

// A catalog row reduced to what does not depend on when it was made.
std::vector<std::vector<std::string>> relationship_objects(const path& db) {
  auto rows = exported_rows(db, "MSysObjects", "Type", [](const std::string& type) { return type == "8"; });
  // Keeps fields 1, 2, 3 and 7, hence the demand for more than seven fields.
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows)
    if (row.size() > 7 && row[2].rfind("Table", 0) == 0) out.push_back({row[1], row[2], row[3], row[7]});
  // Sorted again because the first sort went by whole rows, starting with field 0. With that field
  // gone, the two files could otherwise list equal rows in different orders.
  std::sort(out.begin(), out.end());
  return out;
}

class BuilderRelationships : public ::testing::TestWithParam<std::pair<JetVersion, const char*>> {};

TEST_P(BuilderRelationships, AreWrittenAsTheRealEngineWritesThem) {
  const auto& [version, corpus_file] = GetParam();
  const path corpus = jet_test::corpus_dir() / corpus_file;
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << jet_test::corpus_dir();
  jet_test::TempDir dir;
  const path ours = dir.path() / "ours.mdb";
  build_database(index_test_tables(version), ours.string());

  for (const char* table : {"Table1", "Table2", "Table3"}) {
    const auto expected = foreign_keys(corpus, table);
    // Table2 and Table3 refer to nothing themselves, yet must have an entry: the referenced side
    // of a relationship carries a foreign-key logical index too. It also keeps two empty maps from
    // passing as equal.
    EXPECT_FALSE(expected.empty()) << table;
    EXPECT_EQ(foreign_keys(ours, table), expected) << table;
  }
  // Skipping returns from here, after the definitions have been compared; only the row comparisons
  // need the tool.
  if (!jet_test::have_tool("mdb-export")) GTEST_SKIP() << "mdbtools (mdb-export) is not installed";
  const auto of_tables = [](const std::string& object) { return object.rfind("Table", 0) == 0; };
  const auto relationships = exported_rows(corpus, "MSysRelationships", "szObject", of_tables);
  // Fixes the count, so that two empty exports cannot pass as a match.
  EXPECT_EQ(relationships.size(), 2U);
  EXPECT_EQ(exported_rows(ours, "MSysRelationships", "szObject", of_tables), relationships);
  EXPECT_EQ(relationship_objects(ours), relationship_objects(corpus));
  EXPECT_EQ(relationship_objects(ours).size(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Corpus, BuilderRelationships,
                         ::testing::Values(std::make_pair(JetVersion::Jet3, "jet3/indexTestV1997.mdb"),
                                           std::make_pair(JetVersion::Jet4, "jet4/indexTestV2000.mdb")),
                         [](const auto& test) { return std::string(test.param.first == JetVersion::Jet3 ? "Jet3" : "Jet4"); });

struct Mistake {
  const char* name;
  // A plain function pointer, so the lambdas in the table below cannot capture anything.
  void (*spoil)(DatabaseSpec&);
  const char* says;  // part of the message
};

// Each entry spoils one thing in a valid description. TooManyColumns adds a second Long column, so
// only the count is wrong: 2 against the single key column "id". NameTwice gives the second
// relationship the name the maker forms for the unnamed first one, referenced table before
// referring table. CascadeWithoutIntegrity needs only the enforced flag cleared, because the first
// relationship already cascades deletes.
const Mistake kMistakes[] = {
    {"UnknownTable", [](DatabaseSpec& s) { s.relationships[0].referenced_table = "Table9"; }, "no table \"Table9\""},
    {"UnknownColumn", [](DatabaseSpec& s) { s.relationships[0].columns = {"otherfk9"}; }, "no column \"otherfk9\""},
    {"NoPrimaryKey", [](DatabaseSpec& s) { s.tables[1].indexes.pop_back(); }, "no primary key"},
    {"TooManyColumns", [](DatabaseSpec& s) { s.relationships[0].columns.push_back("otherfk3"); }, "2 columns for a primary key of 1"},
    {"OtherType", [](DatabaseSpec& s) { s.relationships[0].columns = {"data"}; }, "not of the type"},
    {"DroppedTable", [](DatabaseSpec& s) { s.tables[2].dropped = true; }, "is dropped"},
    {"NameTwice", [](DatabaseSpec& s) { s.relationships[1].name = "Table2Table1"; }, "used twice"},
    {"ColumnTwice", [](DatabaseSpec& s) { s.relationships[1].columns = {"otherfk1"}; }, "already refers"},
    {"CascadeWithoutIntegrity", [](DatabaseSpec& s) { s.relationships[0].enforced = false; }, "cascades need"},
    {"RowReferringToNothing",
     [](DatabaseSpec& s) {
       // Values follow the column order, so 99 lands in otherfk1, which must match an id among
       // Table2's three rows. The cast is needed because brace initialisation refuses narrowing.
       s.tables[0].values = [](std::uint64_t r) {
         Value id{ValueKind::Integer, static_cast<std::int64_t>(r), 0, {}, {}, false, 0};
         Value missing{ValueKind::Integer, 99, 0, {}, {}, false, 0};
         return std::vector<Value>{id, missing, Value{}, Value{}, Value{}};
       };
     },
     "refers to a row"},
};

class BuilderRelationshipMistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(BuilderRelationshipMistakes, AreRefusedLeavingNothingBehind) {
  jet_test::TempDir dir;
  DatabaseSpec spec = index_test_tables(JetVersion::Jet4);
  GetParam().spoil(spec);
  try {
    build_database(spec, (dir.path() / "x.mdb").string());
    // Records the failure without leaving the test, so the directory is still checked below.
    ADD_FAILURE() << "the description was accepted";
  } catch (const mervane::Failure& f) {
    EXPECT_NE(std::string(f.what()).find(GetParam().says), std::string::npos) << f.what();
  }
  // The directory was empty before the build, so a partial database or a temporary file would both
  // be counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
}

INSTANTIATE_TEST_SUITE_P(Mistakes, BuilderRelationshipMistakes, ::testing::ValuesIn(kMistakes),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BuilderRelationshipText, ReadsRelationshipLinesAnywhereAndNamesTheLineOfAMistake) {
  // Orders is never declared and two columns face a one-column key, yet the text parses: the
  // parser does not check relationships against the tables. The first line also comes before the
  // table it names.
  const DatabaseSpec spec = parse_spec_text(
      "relationship Orders CustomerID,Branch Customers cascade=updates,deletes\n"
      "table Customers rows=3\ncolumn CustomerID long\nindex PrimaryKey CustomerID primary\n"
      "relationship Orders Seller Customers name=Sellers unenforced\n");
  // Stops the test here on a wrong count, before the elements are indexed.
  ASSERT_EQ(spec.relationships.size(), 2U);
  const RelationshipSpec& first = spec.relationships[0];
  EXPECT_EQ(first.table, "Orders");
  EXPECT_EQ(first.columns, (std::vector<std::string>{"CustomerID", "Branch"}));
  EXPECT_EQ(first.referenced_table, "Customers");
  EXPECT_TRUE(first.enforced && first.cascade_updates && first.cascade_deletes);
  EXPECT_TRUE(first.name.empty());
  const RelationshipSpec& second = spec.relationships[1];
  EXPECT_EQ(second.name, "Sellers");
  EXPECT_FALSE(second.enforced || second.cascade_updates || second.cascade_deletes);
  // The first text lacks the referenced table and the second names an unknown cascade. Both
  // mistakes stand on the third line, counted from 1.
  for (const char* bad : {"table T\ncolumn A long\nrelationship T A\n", "table T\ncolumn A long\nrelationship T A T cascade=inserts\n"}) {
    try {
      parse_spec_text(bad);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const mervane::Failure& f) {
      EXPECT_NE(std::string(f.what()).find("Line 3"), std::string::npos) << f.what();
    }
  }
}

}  // namespace
