// The run's backup as a second name of the file, and where it must be a
// copy instead: a folder others may enter, a file of two names.
#include "platform/files.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::readFile;
using testing_support::statOf;
using testing_support::writeFile;

struct BackupCase {
  const char* name;
  mode_t folderMode;     // the backup's folder, made private and then set to this
  bool sourceHasTwoNames;
  bool expectLink;
};
void PrintTo(const BackupCase& c, std::ostream* out) { *out << c.name; }

class BackUpFile : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackUpFile, LinksOnlyWhereASecondNameIsAsSafeAsACopy) {
  const BackupCase& c = GetParam();
  const auto dir = testing_support::makeDiskTempDir();
  ASSERT_TRUE(dir->isValid());
  const QString source = dir->filePath(QStringLiteral("Shop.mdb"));
  writeFile(source, QByteArray(10000, 's'));
  if (c.sourceHasTwoNames) {
    const QString other = dir->filePath(QStringLiteral("Also.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(other).constData()), 0);
  }
  const QString folder = dir->filePath(QStringLiteral("SHOP.BAK.private"));
  const mode_t mask = ::umask(0700);  // a mask that takes the owner's own bits: the folder is 0700 all the same
  const bool made = platform::makePrivateFolder(folder);
  ::umask(mask);
  ASSERT_TRUE(made);
  EXPECT_EQ(statOf(folder).st_mode & 07777, 0700u);
  EXPECT_FALSE(platform::makePrivateFolder(folder)) << "a name that is taken is not made again";
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
  EXPECT_EQ(platform::isPrivateFolder(folder), c.folderMode == 0700);
  EXPECT_EQ(platform::canShareFile(source, folder), !c.sourceHasTwoNames);

  const QString backup = folder + QStringLiteral("/SHOP.BAK");
  const platform::CopyResult backedUp = platform::backUpFile(source, backup);
  ASSERT_TRUE(backedUp) << backedUp.failure.toStdString();

  EXPECT_EQ(readFile(backup), readFile(source));
  EXPECT_EQ(statOf(backup).st_ino == statOf(source).st_ino, c.expectLink);
  ::chmod(QFile::encodeName(folder).constData(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackUpFile,
                         ::testing::Values(BackupCase{"InAPrivateFolder", 0700, false, true},
                                           BackupCase{"InAFolderOthersMayEnter", 0755, false, false},
                                           BackupCase{"OfAFileWithAnotherName", 0700, true, false}),
                         [](const ::testing::TestParamInfo<BackupCase>& c) { return std::string(c.param.name); });

}  // namespace
