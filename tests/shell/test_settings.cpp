// The settings store through start-up and the window's boxes: what each
// stored value shows, and what the program writes back.
#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

#include "platform/scripted_ui.h"
#include "settings_boxes.h"
#include "shell_test_support.h"

namespace {

using platform::kOK;
using shell_testing::RecordingProgram;
using shell_testing::controls;
using shell_testing::kReadFailed;
using shell_testing::settingsBox;

struct StoredCase {
  const char* name;
  std::optional<QString> databaseLocation;  // nothing: the value is absent
  std::optional<QString> workDrive;
  QString databaseBox;
  QString folderBox;
  int readFailures;  // GetProfile boxes expected
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class StoredValues : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValues, FillTheBoxesAtStartUp) {
  const StoredCase& c = GetParam();
  shell_testing::clearSettings();
  if (c.databaseLocation) shell_testing::storeSetting(QStringLiteral("DatabaseLocation"), *c.databaseLocation);
  if (c.workDrive) shell_testing::storeSetting(QStringLiteral("WorkDrive"), *c.workDrive);
  platform::ScriptedUiScope scripted;
  for (int i = 0; i < c.readFailures; ++i) scripted->expectBox(settingsBox(kReadFailed), kOK);

  RecordingProgram program;
  program->Main();

  ASSERT_NE(program->mainWindow(), nullptr);
  EXPECT_EQ(controls(program.window()).txtDatabase->text(), c.databaseBox);
  EXPECT_EQ(controls(program.window()).txtFolder->text(), c.folderBox);
  EXPECT_EQ(program->state().strDBPath, c.databaseBox);
  EXPECT_EQ(program->state().strWorkFolder, c.folderBox);
  EXPECT_EQ(scripted->beeps(), c.readFailures) << "a failed read beeps with its box";
}

// The two lengths sit on either side of the longest value that can be read: 254 characters come
// back whole, 255 give the read error's box and leave the text empty.
const QString k254 = QString(254, u'd');
const QString k255 = QString(255, u'w');

// A work drive stored as "unknown" shows as an empty folder box, while "Unknown" is shown as it
// stands, so the comparison minds capitals. For the database, "unknown" is also what an absent
// value shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValues,
    ::testing::Values(
        StoredCase{"BothAbsent", std::nullopt, std::nullopt, QStringLiteral("unknown"), QString(), 0},
        StoredCase{"BothStored", QStringLiteral("/srv/a/B.MDB"), QStringLiteral("/srv/work/"),
                   QStringLiteral("/srv/a/B.MDB"), QStringLiteral("/srv/work/"), 0},
        StoredCase{"WorkDriveStoredAsUnknown", QStringLiteral("unknown"), QStringLiteral("unknown"),
                   QStringLiteral("unknown"), QString(), 0},
        StoredCase{"UnknownInOtherCapitalsStays", std::nullopt, QStringLiteral("Unknown"),
                   QStringLiteral("unknown"), QStringLiteral("Unknown"), 0},
        StoredCase{"BlanksOnly", std::nullopt, QStringLiteral("   "), QStringLiteral("unknown"),
                   QStringLiteral("   "), 0},
        StoredCase{"Values254Long", k254, k254, k254, k254, 0},
        StoredCase{"Values255LongFailToRead", k255, k255, QString(), QString(), 2},
        StoredCase{"OnlyTheLongOneFails", QStringLiteral("/srv/a/B.MDB"), k255,
                   QStringLiteral("/srv/a/B.MDB"), QString(), 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SetProfile, WritesThroughAtOnceAndReturnsZero) {
  shell_testing::clearSettings();
  platform::ScriptedUiScope scripted;
  Support support;
  // Main is not run here, so the test opens the key itself before it calls SetProfile and
  // GetProfile.
  support.hSettingsKey = support.CreateRegistryKey(QString());
  EXPECT_EQ(support.SetProfile(QStringLiteral("WorkDrive"), QStringLiteral("/srv/work")), 0);
  // Checked while support is still alive, so the value cannot have waited for a destructor to be
  // stored.
  EXPECT_EQ(shell_testing::storedSetting(QStringLiteral("WorkDrive")), QStringLiteral("/srv/work"));
  EXPECT_EQ(support.GetProfile(QStringLiteral("WorkDrive")), QStringLiteral("/srv/work"));
  EXPECT_FALSE(shell_testing::storedSetting(QStringLiteral("DatabaseLocation")).has_value())
      << "the program never writes the database path";
}

TEST(ShowError, JoinsMessageAndSourceUnderTheApplicationTitle) {
  platform::ScriptedUiScope scripted;
  // The source is the first argument of the call but comes last in the box, in parentheses.
  scripted->expectBox(settingsBox(QStringLiteral("Something went wrong (Somewhere)")), kOK);
  Support::ShowError(QStringLiteral("Somewhere"), QStringLiteral("Something went wrong"));
  EXPECT_EQ(scripted->beeps(), 0);
}

}  // namespace
