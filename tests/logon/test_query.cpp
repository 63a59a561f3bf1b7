// The query layer over real databases of the corpus, checked against
// mdb-export; and the statements and connection strings it refuses.

#include <gtest/gtest.h>

#include "core/failure.h"
#include "jet/query/query.h"
#include "tests/logon/corpus.h"

namespace {

using mervane::Failure;
namespace jet = mervane::jet;

const char* kIndexTest = "jet4/indexTestV2000.mdb";

// The data source comes last because the parser takes everything after it as the path, so a path
// holding ";" still arrives whole.
std::string connectionTo(const QString& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path.toStdString();
}

// Returns 0 when the action does not fail, so callers can test for "some failure" by comparing
// with 0. Exceptions of other types pass through and fail the test.
std::int32_t failureNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

// Every row of the record set as "id,data".
QStringList readIdAndData(const std::string& connection, const std::string& sql) {
  jet::Connection db;
  db.open(connection);
  jet::RecordSet rows;
  rows.open(sql, db);
  QStringList result;
  // eof is tested before any field is read, because both field and move_next fail with 3021 when
  // there is no current row.
  while (!rows.eof()) {
    result << QString::fromStdString(jet::value_as_text(rows.field("ID")) + "," +
                                     jet::value_as_text(rows.field("data")));
    rows.move_next();
  }
  return result;
}

class QueryOnCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!corpus::exists(kIndexTest)) GTEST_SKIP() << "corpus absent: " << MERVANE_CORPUS_DIR;
    if (!corpus::mdbExportInstalled()) GTEST_SKIP() << "mdb-export (mdbtools), the independent reader, is not installed";
  }
};

TEST_F(QueryOnCorpusTest, WholeTableEqualsTheIndependentReader) {
  const auto exported = corpus::exportRows(kIndexTest, "Table2");
  ASSERT_FALSE(exported.empty()) << "mdb-export gave no rows";
  QStringList expected;
  // Joining the fields with commas restores the exported line, which matches the "id,data" form of
  // readIdAndData. The lists are compared in order, so both readers must give the rows in the same
  // sequence.
  for (const QStringList& row : exported) expected << row.join(QLatin1Char(','));
  EXPECT_EQ(readIdAndData(connectionTo(corpus::path(kIndexTest)), "SELECT * FROM [Table2]"), expected);
}

TEST_F(QueryOnCorpusTest, WhereSelectsTheRowsWithThatNumber) {
  const auto exported = corpus::exportRows(kIndexTest, "Table2");
  ASSERT_FALSE(exported.empty());
  // The id is taken from the last exported row, so a filter that merely returns the first row is
  // likely to be caught. Every row with that id is collected, in case it is not unique.
  const QString id = exported.back()[0];
  QStringList expected;
  for (const QStringList& row : exported) {
    if (row[0] == id) expected << row.join(QLatin1Char(','));
  }
  const std::string connection = connectionTo(corpus::path(kIndexTest));
  // This query and the next ask for the same rows with different letter case, brackets and
  // spacing; none of these may change the result.
  EXPECT_EQ(readIdAndData(connection, "select * from Table2 where id=" + id.toStdString()), expected);
  EXPECT_EQ(readIdAndData(connection, "SELECT * FROM [table2] WHERE [ID] = " + id.toStdString()), expected);
  // A number that matches nothing gives an empty record set, not a failure.
  EXPECT_TRUE(readIdAndData(connection, "SELECT * FROM [Table2] WHERE id = -987654").isEmpty());
}

TEST(QueryOnCorpus, NumbersOfEveryKindCompareAsJetDoes) {
  const char* database = "jet4/testV2000.mdb";
  if (!corpus::exists(database)) GTEST_SKIP() << "corpus absent";
  jet::Connection db;
  db.open(connectionTo(corpus::path(database)));
  // Each call opens its own record set on the shared connection. A failure in open or in the loop
  // leaves through the lambda, which the last check relies on.
  auto count = [&](const std::string& where) {
    jet::RecordSet rows;
    rows.open("SELECT * FROM [Table1] WHERE " + where, db);
    int n = 0;
    for (; !rows.eof(); rows.move_next()) ++n;
    return n;
  };
  EXPECT_EQ(count("C = 2"), 1);          // Byte
  EXPECT_EQ(count("D = 222"), 1);        // Integer
  EXPECT_EQ(count("E = 333333333"), 1);  // Long Integer
  EXPECT_EQ(count("I = -1"), 1);         // Yes/No: Yes reads as -1
  EXPECT_EQ(count("I = 0"), 1);
  // Statements accept whole numbers only, so the Double and Currency columns are compared with 0
  // rather than a fraction.
  EXPECT_EQ(count("F = 0"), 1);          // Double
  EXPECT_EQ(count("H = 0"), 1);          // Currency
  EXPECT_EQ(failureNumber([&] { count("A = 1"); }), 3464) << "a text column holds no numbers";
}

TEST(QueryOnCorpus, Jet3FileReadsToo) {
  const char* database = "jet3/testV1997.mdb";
  if (!corpus::exists(database)) GTEST_SKIP() << "corpus absent";
  const auto exported = corpus::exportRows(database, "Table3");
  jet::Connection db;
  db.open(connectionTo(corpus::path(database)));
  jet::RecordSet rows;
  rows.open("SELECT * FROM [Table3]", db);
  std::size_t n = 0;
  for (; !rows.eof(); rows.move_next()) {
    // Stops before exported[n] would read past the end, which also covers an export that failed
    // and came back empty. The count after the loop catches the opposite case, too few rows read.
    ASSERT_LT(n, exported.size());
    EXPECT_EQ(QString::number(jet::value_as_int32(rows.field("a"))), exported[n][0]);
    ++n;
  }
  EXPECT_EQ(n, exported.size());
}

// One record set is used throughout: after two failed opens it must still open a valid statement.
// An unknown column gives 3265, both in a condition and in field, while having no current row
// gives 3021.
TEST_F(QueryOnCorpusTest, MissingTableColumnAndCurrentRow) {
  jet::Connection db;
  db.open(connectionTo(corpus::path(kIndexTest)));
  jet::RecordSet rows;
  EXPECT_EQ(failureNumber([&] { rows.open("SELECT * FROM [User]", db); }), 3078);
  EXPECT_EQ(failureNumber([&] { rows.open("SELECT * FROM [Table2] WHERE nope = 1", db); }), 3265);
  rows.open("SELECT * FROM [Table2]", db);
  ASSERT_FALSE(rows.eof());
  EXPECT_EQ(failureNumber([&] { rows.field("nope"); }), 3265);
  while (!rows.eof()) rows.move_next();
  EXPECT_EQ(failureNumber([&] { rows.field("id"); }), 3021);
  EXPECT_EQ(failureNumber([&] { rows.move_next(); }), 3021);
}

TEST(Connection, MissingOrEmptyOrForeignDataSourceFails) {
  jet::Connection db;
  EXPECT_EQ(failureNumber([&] { db.open(connectionTo("/no/such/folder/db.mdb")); }),
            mervane::errnum::kJetNotFound);
  // Only the fact of a failure is checked for these two, as the number depends on how the path
  // fails.
  EXPECT_NE(failureNumber([&] { db.open(connectionTo("")); }), 0);
  EXPECT_NE(failureNumber([&] { db.open(connectionTo("/etc/hostname")); }), 0);
  // Three failed opens must leave the connection closed, and a record set opened on it then
  // reports 3704 instead of looking for the table.
  EXPECT_FALSE(db.is_open());
  jet::RecordSet rows;
  EXPECT_EQ(failureNumber([&] { rows.open("SELECT * FROM [T]", db); }), 3704);
}

struct ConnectionCase {
  const char* name;
  const char* text;
  std::int32_t failure;  // 0: accepted
  const char* dataSource;
};

class ConnectionStringTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionStringTest, ParsesOrRefuses) {
  const ConnectionCase c = GetParam();
  try {
    const jet::ConnectionString parts = jet::parse_connection_string(c.text);
    // Reached only when the parser accepted the text, so this line is what fails if a string that
    // should be refused gets through.
    EXPECT_EQ(c.failure, 0) << c.text;
    EXPECT_EQ(parts.data_source, c.dataSource);
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), c.failure) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringTest,
    ::testing::Values(
        ConnectionCase{"JetProviderAndDataSource",
                       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/srv/a.mdb", 0, "/srv/a.mdb"},
        ConnectionCase{"KeysInAnyCaseAndBlanks",
                       "provider=microsoft.jet.oledb.4.0; data source=/srv/a b.mdb", 0, "/srv/a b.mdb"},
        // The data source runs to the end: a ";" in a path is no new key.
        ConnectionCase{"DataSourceRunsToTheEnd",
                       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/srv/x;Mode=Share", 0, "/srv/x;Mode=Share"},
        ConnectionCase{"EmptyDataSource", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", 0, ""},
        ConnectionCase{"OtherProvider", "Provider=SQLOLEDB;Data Source=/srv/a.mdb", 3706, ""},
        ConnectionCase{"NoProvider", "Data Source=/srv/a.mdb", 3706, ""},
        ConnectionCase{"OtherKeyBeforeTheDataSource",
                       "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=/a", 3131, ""},
        ConnectionCase{"NoDataSource", "Provider=Microsoft.Jet.OLEDB.4.0", 3131, ""},
        ConnectionCase{"Nonsense", "nonsense", 3131, ""}),
    [](const ::testing::TestParamInfo<ConnectionCase>& c) { return std::string(c.param.name); });

struct StatementCase {
  const char* name;
  const char* sql;
  bool accepted;
  const char* table;
  const char* whereColumn;  // "" for none
  // Also compared when there is no condition, so the parser must leave the value at 0 then.
  std::int64_t whereValue;
};

class SelectStatementTest : public ::testing::TestWithParam<StatementCase> {};

TEST_P(SelectStatementTest, AcceptsOnlyTheTwoForms) {
  const StatementCase c = GetParam();
  try {
    const jet::SelectStatement statement = jet::parse_select(c.sql);
    // Fatal, because a statement that should have been refused has no meaningful parts to compare.
    ASSERT_TRUE(c.accepted) << c.sql;
    EXPECT_EQ(statement.table, c.table);
    // An absent condition is an empty optional, which value_or turns into the "" used in the table
    // of cases.
    EXPECT_EQ(statement.where_column.value_or(""), c.whereColumn);
    EXPECT_EQ(statement.where_value, c.whereValue);
  } catch (const Failure& failure) {
    EXPECT_FALSE(c.accepted) << c.sql;
    EXPECT_EQ(failure.number(), 3131);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectStatementTest,
    ::testing::Values(
        StatementCase{"WhereEqualsZero", "SELECT * FROM [User] WHERE ActiveStatus=0", true, "User", "ActiveStatus", 0},
        StatementCase{"WhereEqualsANegative", "SELECT * FROM [User] WHERE UserID = -42", true, "User", "UserID", -42},
        StatementCase{"LowerCaseWithoutBrackets", "select * from User", true, "User", "", 0},
        StatementCase{"ExtraBlanksAndANameWithABlank", "  SELECT  *  FROM  [My Table]  ", true, "My Table", "", 0},
        StatementCase{"NamedColumns", "SELECT UserName FROM [User]", false, "", "", 0},
        StatementCase{"WhereText", "SELECT * FROM [User] WHERE UserName = 'x'", false, "", "", 0},
        StatementCase{"WhereWithOr", "SELECT * FROM [User] WHERE UserID = 1 OR 1=1", false, "", "", 0},
        StatementCase{"SecondStatement", "SELECT * FROM [User]; DELETE FROM [User]", false, "", "", 0},
        StatementCase{"WhereFraction", "SELECT * FROM [User] WHERE UserID = 1.5", false, "", "", 0},
        StatementCase{"WhereNumberWithLetters", "SELECT * FROM [User] WHERE UserID = 1x", false, "", "", 0},
        StatementCase{"WhereOtherComparison", "SELECT * FROM [User] WHERE UserID >= 1", false, "", "", 0},
        StatementCase{"BracketInsideTheName", "SELECT * FROM [Us]er]", false, "", "", 0},
        StatementCase{"NoBlankAfterFrom", "SELECT * FROMUser", false, "", "", 0},
        StatementCase{"Delete", "DELETE FROM [User]", false, "", "", 0},
        StatementCase{"Empty", "", false, "", "", 0}),
    [](const ::testing::TestParamInfo<StatementCase>& c) { return std::string(c.param.name); });

}  // namespace
