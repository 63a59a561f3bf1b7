// Windows drives whose volumes tell little about themselves: no label, and
// a serial number that another volume reports too. scripts/windows-test.sh
// maps two such drives in its wine prefix, on two different file systems
// where the machine has them, and names them in MERVANE_TWIN_DRIVES
// ("M:;N:"); wine reads a drive's serial and label from the files
// .windows-serial and .windows-label at its root. Windows only.
#ifdef _WIN32
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/volumes.h"

namespace {

class TwinDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    const QStringList drives = qEnvironmentVariable("MERVANE_TWIN_DRIVES").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (drives.size() != 2) GTEST_SKIP() << "MERVANE_TWIN_DRIVES names no two drives (scripts/windows-test.sh maps them)";
    labelled_ = drives[0] + QStringLiteral("/");
    unlabelled_ = drives[1] + QStringLiteral("/");
    const auto first = platform::volumeSpace(labelled_);
    const auto second = platform::volumeSpace(unlabelled_);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->serial, second->serial) << "the two drives report one serial";
    folder_ = QStringLiteral("twin-") + QUuid::createUuid().toString(QUuid::Id128);
    for (const QString& root : {labelled_, unlabelled_}) ASSERT_TRUE(QDir(root).mkpath(folder_));
  }
  void TearDown() override {
    for (const QString& root : {labelled_, unlabelled_})
      if (!root.isEmpty() && !folder_.isEmpty()) QDir(root + folder_).removeRecursively();
  }
  QString on(const QString& root, const QString& name) const { return root + folder_ + QLatin1Char('/') + name; }

  QString labelled_, unlabelled_, folder_;
};

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot be read)");
}

TEST_F(TwinDrives, AreTwoVolumesThoughTheyReportOneSerial) {
  EXPECT_FALSE(platform::sameVolume(on(labelled_, QStringLiteral("a")), on(unlabelled_, QStringLiteral("b"))));
  EXPECT_TRUE(platform::sameVolume(on(labelled_, QStringLiteral("a")), labelled_));
}

// The run's last step: the compacted copy in the work folder on one drive
// takes the place of the database on the other.
TEST_F(TwinDrives, TheCompactedCopyTakesTheDatabasesPlaceFromTheOtherDrive) {
  const QString database = on(labelled_, QStringLiteral("SHOP.MDB"));
  const QString compacted = on(unlabelled_, QStringLiteral("SHOP.NEW"));
  write(database, "the database before");
  write(compacted, "the compacted copy");
  const platform::CopyResult moved = platform::moveIntoPlace(compacted, database, platform::fileIdentity(database));
  EXPECT_TRUE(moved.copied) << moved.failure.toStdString();
  EXPECT_EQ(contents(database), QByteArray("the compacted copy"));
}

TEST_F(TwinDrives, AVolumeWithoutALabelHasAnEmptyOne) {
  const auto labelled = platform::volumeOf(labelled_);
  const auto unlabelled = platform::volumeOf(unlabelled_);
  ASSERT_TRUE(labelled && unlabelled);
  EXPECT_EQ(platform::volumeLabel(*labelled), QStringLiteral("TWIN"));
  EXPECT_EQ(platform::volumeLabel(*unlabelled), QString());
}

}  // namespace
#endif
