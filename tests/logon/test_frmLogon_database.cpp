// The log-on window over real Jet files with a [User] table, written by the
// project's database builder and checked with mdb-export first.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/logon/corpus.h"
#include "sampledb/database_builder.h"
#include "logon/frmLogon.h"
#include "logon/pbkdf2_password.h"
#include "platform/scripted_ui.h"

namespace {

namespace jet = mervane::jet;
namespace sampledb = mervane::jet::sampledb;

struct User {
  const char* name;
  std::int32_t id;
  // Zero means active; the one row with another value must not appear in the window's list.
  std::int32_t activeStatus;
  // Plain text here; buildUserDatabase stores only its hash.
  const char* password;
};

// The order matters: the tests expect list positions 0, 1 and 2 to hold the active rows as
// written, with ids 12, -4 and 58. Sorted by the primary key, the row with id -4 would come first,
// so the order also tells row order from key order.
const User kUsers[] = {
    {"Ingrid Holm", 12, 0, "north wind"},
    {"Piet Vos", 31, 2, "retired"},  // not active
    {"Aiko Mori", -4, 0, "sakura 7"},
    {"Luis Prado", 58, 0, "tango"},
};

jet::Value textValue(const std::string& s) {
  jet::Value v;
  v.kind = jet::ValueKind::Text;
  v.text = s;
  return v;
}

// Serves both the Long and the Integer column, since the cell kind is Integer for either and the
// column type decides the width on disk.
jet::Value longValue(std::int32_t n) {
  jet::Value v;
  v.kind = jet::ValueKind::Integer;
  v.integer = n;
  return v;
}

// Writes a database whose [User] table holds kUsers, passwords hashed.
void buildUserDatabase(jet::JetVersion version, const QString& path) {
  sampledb::TableSpec users;
  users.name = "User";
  // The cells pushed for each row below follow this column order. The hash text, with its scheme,
  // salt and key, has to fit the 255 characters of Password.
  users.columns = {{.name = "UserName", .type = jet::ColumnType::Text, .length = 50},
                   {.name = "UserID", .type = jet::ColumnType::Long},
                   {.name = "ActiveStatus", .type = jet::ColumnType::Integer},
                   {.name = "Password", .type = jet::ColumnType::Text, .length = 255}};
  // UserID is the unique primary key, so the ids in kUsers must stay distinct.
  users.indexes = {{.name = "PrimaryKey", .columns = {"UserID"}, .primary_key = true, .unique = true}};
  // Must equal the number of rows the values callback can serve, because rows.at throws for an
  // index beyond them.
  users.rows = std::size(kUsers);
  std::vector<std::vector<jet::Value>> rows;
  for (const User& u : kUsers) {
    const QString hash = logon::Pbkdf2PasswordComponent::hash(QString::fromUtf8(u.password), 1000);
    rows.push_back({textValue(u.name), longValue(u.id), longValue(u.activeStatus),
                    textValue(hash.toStdString())});
  }
  // The rows are captured by copy, so the callback does not depend on the local vector. Row
  // numbers start at 0.
  users.values = [rows](std::uint64_t row) { return rows.at(row); };
  sampledb::DatabaseSpec spec;
  spec.version = version;
  spec.tables = {users};
  sampledb::build_database(spec, path.toStdString());
}

QString exportedUserNames(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("mdb-export"), {QStringLiteral("-H"), QStringLiteral("-Q"), path, QStringLiteral("User")});
  // A program that cannot be started, one that runs over 30 seconds and one that exits with an
  // error all give this marker, which then shows in the failed comparison instead of an empty
  // list.
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return QStringLiteral("<mdb-export failed>");
  QStringList names;
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    // Only the text before the first comma is kept, so user names in kUsers must hold no comma.
    names << line.section(QLatin1Char(','), 0, 0);
  }
  return names.join(QLatin1Char('|'));
}

class LogonOnBuiltDatabase : public ::testing::TestWithParam<jet::JetVersion> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.path() + QStringLiteral("/users.mdb");
    buildUserDatabase(GetParam(), path_);
    // Where mdbtools is installed (not under wine), it vouches for the table.
    if (corpus::mdbExportInstalled()) {
      ASSERT_EQ(exportedUserNames(path_), QStringLiteral("Ingrid Holm|Piet Vos|Aiko Mori|Luis Prado"))
          << "an independent reader must see the table the test relies on";
    }
  }
  QTemporaryDir dir_;
  QString path_;
};

TEST_P(LogonOnBuiltDatabase, ListsActiveUsersAndChecksTheirPasswords) {
  platform::ScriptedUiScope ui;
  frmLogon window;
  ASSERT_TRUE(window.Init(path_));
  ASSERT_EQ(window.UserList->count(), 3);
  EXPECT_EQ(window.UserList->itemText(0), QStringLiteral("Ingrid Holm"));
  EXPECT_EQ(window.UserList->itemText(1), QStringLiteral("Aiko Mori"));
  // The negative id must come back from the file with its sign.
  EXPECT_EQ(window.UserList->itemData(1).toInt(), -4);
  EXPECT_EQ(window.UserList->itemText(2), QStringLiteral("Luis Prado"));
  EXPECT_EQ(window.UserList->currentIndex(), 0);

  window.show();
  window.UserList->setCurrentIndex(1);
  ui->expectBox({QStringLiteral("Invalid Password"), QStringLiteral("Repair/Compact"), platform::Buttons::OK,
                 platform::Icon::Error, false},
                platform::kOK);
  QTest::keyClicks(window.Password, QStringLiteral("tango"));  // Luis's, not Aiko's
  QTest::mouseClick(window.OKButton, Qt::LeftButton);
  EXPECT_FALSE(window.bOK());
  EXPECT_TRUE(window.isVisible());

  // The refused text is still in the box and would otherwise become the start of the next attempt.
  window.Password->clear();
  QTest::keyClicks(window.Password, QStringLiteral("sakura 7"));
  QTest::keyClick(window.Password, Qt::Key_Return);  // OK is the default button
  EXPECT_TRUE(window.bOK());
  EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Versions, LogonOnBuiltDatabase,
                         ::testing::Values(jet::JetVersion::Jet4, jet::JetVersion::Jet3),
                         [](const auto& test) {
                           // Test names end in "/Jet4" or "/Jet3". Any other version would also be
                           // named Jet3, and googletest refuses duplicate names, so a new version
                           // needs its own case here.
                           return std::string(test.param == jet::JetVersion::Jet4 ? "Jet4" : "Jet3");
                         });

}  // namespace
