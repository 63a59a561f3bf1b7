// Deleting and copying files with the refusals Windows makes, against locks
// held by a second real process, and the all-or-nothing copy.
#include "core/failure.h"
#include "platform/files.h"
#include "tests/platform/lock_holder.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <functional>
#include <string>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace platform;
using testing_support::LockHolder;
using testing_support::LockKind;
using testing_support::readFile;
using testing_support::writeFile;

// Checks deleting, copying, folders, text files, temporary names and volume roots on real folders.
// Refusals arrive in two ways: copyFile answers false, while the functions that delete, write text
// or handle folders throw a Failure, which failureNumber turns into its number, or 0 if nothing
// was thrown. After a refusal the tests look at the disk again to see that nothing changed. Locks
// come from a LockHolder child, because the question is what another process holds.
std::int32_t failureNumber(const std::function<void()>& call) {
  try {
    call();
  } catch (const mervane::Failure& failure) {
    return failure.number();
  }
  return 0;
}

// Gives each test its own folder, so entries() can be compared with a complete list of names.
class FileChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeDiskTempDir();
    ASSERT_TRUE(dir_->isValid());
  }
  QString path(const QString& name) const { return dir_->filePath(name); }
  // Includes hidden names, because a temporary file that begins with a dot would otherwise escape
  // the checks for leftovers.
  QStringList entries() const {
    return QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name);
  }
  std::unique_ptr<QTemporaryDir> dir_;
};

// Adds the lock kind as a parameter in a class of its own, so the plain TEST_F cases on
// FileChangeTest stay without one.
class DeleteLockedTest : public FileChangeTest, public ::testing::WithParamInterface<LockKind> {};

TEST_P(DeleteLockedTest, RefusesAFileAnotherProcessHoldsLocked) {
  const QString file = path("held.mdb");
  writeFile(file, "data");
  {
    // The constructor returns only after the child has reported its lock, so the checks need no
    // waiting. The destructor waits for the child to end, so the lock is gone after the block.
    LockHolder holder(file, GetParam());
    EXPECT_TRUE(isLockedByOtherProcess(file));
    EXPECT_EQ(failureNumber([&] { deleteFile(file); }), 70);
    EXPECT_TRUE(QFileInfo::exists(file));
  }
  EXPECT_FALSE(isLockedByOtherProcess(file));
  deleteFile(file);
  EXPECT_FALSE(QFileInfo::exists(file));
}

std::string nameOf(const ::testing::TestParamInfo<LockKind>& kind) {
  switch (kind.param) {
    case LockKind::None: return "None";
    case LockKind::OpenFileDescription: return "OpenFileDescription";
    case LockKind::Posix: return "Posix";
    case LockKind::Flock: return "Flock";
  }
  return "Other";
}

INSTANTIATE_TEST_SUITE_P(LockKinds, DeleteLockedTest,
                         ::testing::Values(LockKind::OpenFileDescription, LockKind::Posix,
                                           LockKind::Flock),
                         nameOf);

TEST_F(FileChangeTest, DeleteRefusesReadOnlyFilesAndFoldersAndReportsMissingOnes) {
  const QString file = path("ro.txt");
  writeFile(file, "r");
  ::chmod(QFile::encodeName(file).constData(), 0444);
  // On Linux, removing a name depends on the folder's permissions and not on the file's, so the
  // system would allow this. The refusal has to come from deleteFile.
  EXPECT_EQ(failureNumber([&] { deleteFile(file); }), 75);
  EXPECT_TRUE(QFileInfo::exists(file));
  setAttributes(file, attr::Normal);
  deleteFile(file);
  EXPECT_FALSE(QFileInfo::exists(file));

  ASSERT_TRUE(QDir().mkdir(path("folder")));
  EXPECT_EQ(failureNumber([&] { deleteFile(path("folder")); }), 75);
  // A missing file in an existing folder gives 53; if the folder itself is missing, the number is
  // 76.
  EXPECT_EQ(failureNumber([&] { deleteFile(path("missing")); }), 53);
  EXPECT_EQ(failureNumber([&] { deleteFile(path("nowhere/missing")); }), 76);
}

TEST_F(FileChangeTest, FoldersAndCurrentFolder) {
  makeFolder(path("made"));
  EXPECT_TRUE(QFileInfo(path("made")).isDir());
  EXPECT_EQ(failureNumber([&] { makeFolder(path("made")); }), 75);
  EXPECT_EQ(failureNumber([&] { makeFolder(path("nowhere/made")); }), 76);
  writeFile(path("made/inside"), "x");
  // A folder with something in it is refused and keeps its content; it can go once the file inside
  // is removed.
  EXPECT_EQ(failureNumber([&] { removeFolder(path("made")); }), 75);
  QFile::remove(path("made/inside"));
  removeFolder(path("made"));
  EXPECT_FALSE(QFileInfo::exists(path("made")));
  EXPECT_EQ(failureNumber([&] { removeFolder(path("made")); }), 76);

  // The current folder belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const QString before = QDir::currentPath();
  setCurrentFolder(dir_->path());
  // Compares canonical paths, because the system reports the current folder with symbolic links
  // resolved, and the temporary path may contain some.
  EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
            QFileInfo(dir_->path()).canonicalFilePath());
  EXPECT_EQ(failureNumber([&] { setCurrentFolder(path("missing")); }), 76);
  setCurrentFolder(before);
}

TEST_F(FileChangeTest, TextFileIsWrittenEmptiedAndRefusedWhenReadOnly) {
  const QString file = path("_Test.$$$");
  // 22 bytes, longer than the 2 that replace them, so a write that did not empty the file first
  // would leave a visible tail.
  writeFile(file, "old and longer content");
  writeTextFile(file, QStringLiteral("x"));
  EXPECT_EQ(readFile(file), QByteArray("x\n"));
  ::chmod(QFile::encodeName(file).constData(), 0444);
  EXPECT_EQ(failureNumber([&] { writeTextFile(file, QStringLiteral("y")); }), 75);
  // The refusal must come before the file is emptied, or the old text would be lost.
  EXPECT_EQ(readFile(file), QByteArray("x\n"));
  EXPECT_EQ(failureNumber([&] { writeTextFile(path("nowhere/f"), QStringLiteral("y")); }), 76);
}

TEST_F(FileChangeTest, CopyKeepsBytesPermissionsAttributesAndWriteTime) {
  if (!testing_support::supportsUserXattrs(dir_->path()))
    GTEST_SKIP() << "The build tree's file system keeps no user extended attributes.";
  QByteArray content(300000, '\0');
  // As 7 and 256 share no factor, any 256 bytes in a row hold every value once, zero included. A
  // copy that stopped at a zero byte or altered some value would show.
  for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const QString source = path("source.mdb");
  writeFile(source, content);
  setAttributes(source, attr::ReadOnly | attr::Hidden | attr::Archive);
  // A whole second far in the past: a copy stamped with the time of copying cannot match it, and
  // no fraction can be lost.
  const QDateTime written = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
  {
    QFile touch(source);
    // Opened for reading only, because the file has just been made read-only; its owner may still
    // set the time this way.
    ASSERT_TRUE(touch.open(QIODevice::ReadOnly));
    ASSERT_TRUE(touch.setFileTime(written, QFileDevice::FileModificationTime));
  }
  const QString target = path("target.mdb");
  writeFile(target, "older content");

  ASSERT_TRUE(copyFile(source, target, false));
  EXPECT_EQ(readFile(target), content);
  EXPECT_EQ(getAttributes(target), attr::ReadOnly | attr::Hidden | attr::Archive);
  EXPECT_EQ(QFileInfo(target).permissions(), QFileInfo(source).permissions());
  EXPECT_EQ(QFileInfo(target).lastModified().toUTC(), written);
  EXPECT_EQ(entries(), (QStringList{"source.mdb", "target.mdb"}));  // no temporary left
}

TEST_F(FileChangeTest, CopyRefusalsLeaveTheDestinationAsItWas) {
  const QString source = path("source.mdb");
  const QString target = path("target.mdb");
  writeFile(source, "new");
  writeFile(target, "old");
  EXPECT_FALSE(copyFile(source, target, true));  // failIfExists
  EXPECT_FALSE(copyFile(path("missing"), target, false));
  EXPECT_FALSE(copyFile(source, source, false));  // onto itself
  EXPECT_FALSE(copyFile(source, dir_->path(), false));  // onto a folder
  {
    // The lock is on the destination, so the copy must look at the file it would replace and not
    // only at its source.
    LockHolder holder(target, LockKind::OpenFileDescription);
    EXPECT_FALSE(copyFile(source, target, false));
  }
  ::chmod(QFile::encodeName(target).constData(), 0444);
  // Renaming over a read-only file is allowed by the system, so this refusal too must be made by
  // copyFile.
  EXPECT_FALSE(copyFile(source, target, false));
  // One check for all six refusals above: had any of them touched the target, its old bytes would
  // be gone.
  EXPECT_EQ(readFile(target), QByteArray("old"));
  EXPECT_EQ(readFile(source), QByteArray("new"));
  EXPECT_EQ(entries(), (QStringList{"source.mdb", "target.mdb"}));

  // With failIfExists set, a free name is still accepted.
  EXPECT_TRUE(copyFile(source, path("fresh.mdb"), true));
  EXPECT_EQ(readFile(path("fresh.mdb")), QByteArray("new"));
}

TEST(CopyOnFullDisk, NeverLeavesAHalfFileUnderTheDestinationName) {
  testing_support::TmpfsMount small("size=64k");
  if (!small.mounted()) GTEST_SKIP() << "Cannot mount a small tmpfs here (needs root).";
  auto dir = testing_support::makeDiskTempDir();
  const QString source = dir->filePath("big.mdb");
  // 1 MiB cannot fit on the 64 KiB drive, so the copy fails after it has begun to write.
  writeFile(source, QByteArray(1 << 20, 'b'));
  const QString target = small.path() + QStringLiteral("/db.mdb");
  writeFile(target, "previous database");

  EXPECT_FALSE(copyFile(source, target, false));
  EXPECT_EQ(readFile(target), QByteArray("previous database"));
  // A partial copy left under a hidden name would also be an error: it would keep the small drive
  // full.
  EXPECT_EQ(QDir(small.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"db.mdb"});
}

TEST(TempNames, TempPathFollowsTmpdirWithAFinalSeparator) {
  // The variable belongs to the whole process. A null result means it was not set, unlike an empty
  // value, so the last line puts it back only if there was one.
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", "/var/tmp");
  EXPECT_EQ(tempPath(), QStringLiteral("/var/tmp/"));
  // A separator that is already there is not doubled.
  qputenv("TMPDIR", "/var/tmp/");
  EXPECT_EQ(tempPath(), QStringLiteral("/var/tmp/"));
  qunsetenv("TMPDIR");
  EXPECT_EQ(tempPath(), QStringLiteral("/tmp/"));
  if (!saved.isNull()) qputenv("TMPDIR", saved);
}

TEST_F(FileChangeTest, TempFileNamesArePrefixHexAndUnique) {
  QStringList made;
  // Four hexadecimal digits allow 65536 names for a prefix, so 50 calls can all get different
  // ones.
  for (int i = 0; i < 50; ++i) {
    const QString name = tempFileName(dir_->path(), QStringLiteral("_AB"));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_AB[0-9A-F]{4}\\.tmp$"))
                    .match(QFileInfo(name).fileName())
                    .hasMatch())
        << name.toStdString();
    EXPECT_EQ(QFileInfo(name).size(), 0);
    EXPECT_FALSE(made.contains(name));
    made.append(name);
  }
  // The folder may be given with a final separator without one too many appearing in the result.
  EXPECT_EQ(QFileInfo(tempFileName(dir_->path() + QLatin1Char('/'), QStringLiteral("p"))).path(),
            QFileInfo(dir_->path()).filePath());
  EXPECT_TRUE(tempFileName(path("missing"), QStringLiteral("_AB")).isEmpty());
  // A prefix with a separator would lead out of the given folder; the answer is an empty string,
  // as for a missing folder.
  EXPECT_TRUE(tempFileName(dir_->path(), QStringLiteral("../x")).isEmpty());
}

TEST(VolumeRoots, AreTheRootAndMountPoints) {
  EXPECT_TRUE(isVolumeRoot(QStringLiteral("/")));
  auto plainFolder = testing_support::makeDiskTempDir();
  EXPECT_FALSE(isVolumeRoot(plainFolder->path()));
  // A missing folder and an empty path answer false and do not fail.
  EXPECT_FALSE(isVolumeRoot(QStringLiteral("/no/such/folder")));
  EXPECT_FALSE(isVolumeRoot(QString()));
  // The mount comes last, so without root the checks above have still run before the skip.
  testing_support::TmpfsMount mount("size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "Cannot mount a tmpfs here (needs root).";
  EXPECT_TRUE(isVolumeRoot(mount.path()));
  EXPECT_TRUE(isVolumeRoot(mount.path() + QLatin1Char('/')));
}

}  // namespace
