// clsDFInfo: drive queries (mount points stand for drives) and path
// abbreviation.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <sys/mount.h>

#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "tests/fileutil/volume_fixtures.h"
#include "tests/test_names.h"

namespace {

// Ends each root in the drive list; a second one in a row closes the list.
const QChar kNul(0);

TEST(AvailableDrives, ListsRootsEachEndedByNulAndClosedByAnother) {
  auto mount = volume_fixtures::mountSmallTmpfs();
  clsDFInfo info;
  // Other tests mount and unmount beside this one: a root counts as in the
  // table when the table held it before or after the listing.
  QStringList points = volume_fixtures::mountTablePoints();
  const QString list = info.Available_Drives();
  points += volume_fixtures::mountTablePoints();
  ASSERT_TRUE(list.endsWith(QString(2, kNul)));
  EXPECT_EQ(info.LastResult(), list.size() - 1);
  const QStringList roots = list.split(kNul, Qt::SkipEmptyParts);
  // "/" is a drive where the mount table has it; in a chroot it may not.
  EXPECT_EQ(roots.contains(QStringLiteral("/")), volume_fixtures::mountTablePoints().contains(QStringLiteral("/")));
  for (const QString& root : roots) {
    EXPECT_TRUE(root.endsWith(QLatin1Char('/'))) << root.toStdString();
    EXPECT_TRUE(points.contains(root == QStringLiteral("/") ? root : root.chopped(1))) << root.toStdString();
  }
  EXPECT_FALSE(roots.contains(QStringLiteral("/proc/"))) << "kernel interfaces are no drives";
  if (mount) {
    EXPECT_TRUE(roots.contains(mount->path() + QStringLiteral("/")));
  }
}

enum class Drive { Yes, No, WhereTheMountTableHoldsIt };

struct DriveExistCase {
  const char* name;
  const char* path;
  Drive exists;
};

class DriveExistTest : public ::testing::TestWithParam<DriveExistCase> {};

TEST_P(DriveExistTest, AnswersForTheVolumeHoldingThePath) {
  clsDFInfo info;
  const QString path = QString::fromLatin1(GetParam().path);
  const bool expected = GetParam().exists == Drive::WhereTheMountTableHoldsIt ? volume_fixtures::mountTableHolds(path)
                                                                              : GetParam().exists == Drive::Yes;
  EXPECT_EQ(info.Drive_Exist(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveExistTest,
    ::testing::Values(DriveExistCase{"Root", "/", Drive::WhereTheMountTableHoldsIt},
                      DriveExistCase{"Folder", "/usr/share", Drive::WhereTheMountTableHoldsIt},
                      DriveExistCase{"MissingFolder", "/no/such/folder", Drive::WhereTheMountTableHoldsIt},
                      DriveExistCase{"Empty", "", Drive::No},
                      DriveExistCase{"Relative", "usr", Drive::No},
                      DriveExistCase{"LeadingBlank", " /usr", Drive::No},
                      DriveExistCase{"KernelInterface", "/proc/self/status", Drive::No}),
    [](const ::testing::TestParamInfo<DriveExistCase>& param) { return std::string(param.param.name); });

// Code 6 stands for a RAM disk, which is how a tmpfs is classed. The argument is replaced by the
// mount point without a final slash, whereas Get_Volume_Info writes one back.
TEST(TypeOfDrive, RamDiskAndItsMountPointWrittenBack) {
  auto mount = volume_fixtures::mountSmallTmpfs();
  if (!mount) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  clsDFInfo info;
  QString drive = mount->path() + QStringLiteral("/folder/file.mdb");
  EXPECT_EQ(info.Type_Of_Drive(drive), 6);
  EXPECT_EQ(drive, mount->path());
}

// If the escape were not undone, the table's "My\040Disk" would not match the path, and the query
// would fall back to the volume above it.
TEST(TypeOfDrive, MountPointWithBlanksIsReadBackWhole) {
  // The mount table escapes blanks in mount points ("\040").
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString point = dir.path() + QStringLiteral("/My Disk");
  ASSERT_TRUE(QDir().mkpath(point));
  // Kept in a variable because both the mount and the unmount need the same native bytes.
  const QByteArray native = QFile::encodeName(point);
  if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  }
  clsDFInfo info;
  QString drive = point + QStringLiteral("/file.txt");
  // The answers are collected first and checked after the unmount, so that the temporary folder is
  // no longer a mount point when its owner removes it.
  const std::int32_t code = info.Type_Of_Drive(drive);
  QString name, fileSystem, serial;
  QString root = point;
  info.Get_Volume_Info(root, name, fileSystem, serial);
  ::umount2(native.constData(), MNT_DETACH);
  EXPECT_EQ(code, 6);
  EXPECT_EQ(drive, point);
  EXPECT_EQ(root, point + QStringLiteral("/"));
}

TEST(TypeOfDrive, AFolderOfAMountedFileSystemIsOnADriveWithAKnownType) {
  clsDFInfo info;
  QString drive = QStringLiteral("/usr");
  const std::int32_t code = info.Type_Of_Drive(drive);
  if (!volume_fixtures::mountTableHolds(QStringLiteral("/usr"))) {
    // In a chroot whose root is no mount point, no drive holds it.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(drive, QStringLiteral("/usr"));
    return;
  }
  EXPECT_GE(code, 2);
  EXPECT_LE(code, 6);
  EXPECT_TRUE(drive.startsWith(QLatin1Char('/')));
}

// Blank text counts as empty and gives 0, while relative text gives 1. In neither case is the
// argument changed.
TEST(TypeOfDrive, EmptyRelativeAndKernelPaths) {
  clsDFInfo info;
  QString empty;
  EXPECT_EQ(info.Type_Of_Drive(empty), 0);
  EXPECT_TRUE(empty.isEmpty());
  QString blank = QStringLiteral("  ");
  EXPECT_EQ(info.Type_Of_Drive(blank), 0);
  EXPECT_EQ(blank, QStringLiteral("  "));
  QString relative = QStringLiteral("data");
  EXPECT_EQ(info.Type_Of_Drive(relative), 1) << "a relative path names no root";
  EXPECT_EQ(relative, QStringLiteral("data"));
  QString proc = QStringLiteral("/proc/self");
  EXPECT_EQ(info.Type_Of_Drive(proc), 0) << "the kernel's interfaces are of no drive type";
}

// The files lie on a mounted file system: in the temporary folder where the
// mount table holds it, else (a chroot whose root is no mount point) on a
// small tmpfs mounted for the test.
class FileExistOldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path();
    if (!volume_fixtures::mountTableHolds(root_)) {
      mount_ = volume_fixtures::mountSmallTmpfs();
      if (!mount_) GTEST_SKIP() << "no mounted file system holds the temporary folder, and a tmpfs cannot be mounted";
      root_ = mount_->path();
    }
    ASSERT_TRUE(QDir(root_).mkpath(QStringLiteral("Windows")));
    testing_support::writeFile(root_ + "/Windows/notepad.exe", "MZ");
    testing_support::writeFile(root_ + "/Windows/.hidden", "h");
  }
  QTemporaryDir dir_;
  std::unique_ptr<testing_support::TmpfsMount> mount_;
  QString root_;
};

// This check accepts folders and hidden files, which File_Exist refuses. Patterns ignore case:
// "*.EXE" finds notepad.exe.
TEST_F(FileExistOldTest, FindsFilesFoldersHiddenFilesAndPatterns) {
  clsDFInfo info;
  EXPECT_TRUE(info.File_ExistOLD(root_ + "/Windows/notepad.exe"));
  EXPECT_TRUE(info.File_ExistOLD(root_ + "/Windows"));
  EXPECT_TRUE(info.File_ExistOLD(root_ + "/Windows/.hidden"));
  EXPECT_TRUE(info.File_ExistOLD(root_ + "/Windows/*.EXE"));
  EXPECT_EQ(info.LastResult(), 1);
}

// The same folder that is found as "/Windows" is refused as "/Windows/", so callers must take off
// the final separator first.
TEST_F(FileExistOldTest, RefusesFinalSeparatorRootMissingFolderAndEmptyText) {
  clsDFInfo info;
  EXPECT_FALSE(info.File_ExistOLD(root_ + "/Windows/"));
  EXPECT_FALSE(info.File_ExistOLD(QStringLiteral("/")));
  EXPECT_FALSE(info.File_ExistOLD(root_ + "/no such folder/x.txt"));
  EXPECT_FALSE(info.File_ExistOLD(root_ + "/Windows/missing.txt"));
  // Reads the result of the call just before it, the missing file, and so has to stand ahead of
  // the next calls.
  EXPECT_EQ(info.LastResult(), 0);
  EXPECT_FALSE(info.File_ExistOLD(QString()));
  EXPECT_FALSE(info.File_ExistOLD(QStringLiteral("Windows/notepad.exe")));
}

struct ShrinkCase {
  const char* text;
  std::int16_t maxLen;
  const char* expected;
};

class ShrinkToFitTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkToFitTest, AbbreviatesAtSeparators) {
  clsDFInfo info;
  const ShrinkCase c = GetParam();
  EXPECT_EQ(info.Shrink_2_Fit(QString::fromLatin1(c.text), c.maxLen), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkToFitTest,
    ::testing::Values(
        ShrinkCase{"C:/data/file.mdb", 40, "C:/data/file.mdb"},
        ShrinkCase{" C:/data/file.mdb ", 40, "C:/data/file.mdb"},
        ShrinkCase{"C:/Program Files/Common/App/Data/file.txt", 20, "C:/.../Data/file.txt"},
        ShrinkCase{"C:/a/b/c/d/e.txt", 12, "C:/.../d/e.txt"},
        ShrinkCase{"//server/share/folder/sub/file.txt", 20, "//server/.../file.txt"},
        ShrinkCase{"/srv/work/projects/2024/reports/q1.mdb", 25, "/srv/.../reports/q1.mdb"},
        ShrinkCase{"/srv/work/projects/2024/reports/q1.mdb", 38, "/srv/work/projects/2024/reports/q1.mdb"},
        // Nothing can be dropped: the text comes back whole, never with its
        // start shown twice.
        ShrinkCase{"C:/x", 2, "C:/x"},
        ShrinkCase{"abcdef", 3, "abcdef"},
        // Separators only at the first two positions: no endless loop.
        ShrinkCase{"//server", 3, "//server"},
        ShrinkCase{"x/yyyyy", 3, ".../yyyyy"}),
    [](const ::testing::TestParamInfo<ShrinkCase>& c) {
      return test_names::spelt(c.param.text) + "_In" + std::to_string(c.param.maxLen);
    });

}  // namespace
