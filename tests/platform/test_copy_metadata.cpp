// Copies that are never more open, or owned otherwise, than what they copy;
// the replacement that keeps the replaced file's owner, permissions and
// extended attributes; the names of unfinished copies; files made and
// deleted only as made. Real files, real processes, root where a second
// owner is needed.
#include "core/failure.h"
#include "platform/creation_mask.h"
#include "platform/files.h"
#include "tests/platform/lock_holder.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace platform;
using testing_support::readFile;
using testing_support::aclGranting;
using testing_support::extendedAttributes;
using testing_support::setAttribute;
using testing_support::statOf;
using testing_support::writeFile;

// The tests run the copy, replace, create and delete functions on real files, then compare owner,
// mode, inode, extended attributes and bytes with what was there before. A fixture gives them a
// new folder, and makeForeignFile builds the file whose owner and access list must survive a copy.
// Parts that need a second owner or a mount are skipped without root. The replacing functions
// answer false and leave their reason in lastCopyFailure, while creating and deleting throw a
// Failure with a number.
constexpr uid_t kOwner = 54341;
constexpr gid_t kGroup = 54342;
// The user who may not take over the source's owner. It must differ from kOwner and from the
// colleague in the access list, which is kStranger + 1, or the source would grant it rights of its
// own.
constexpr uid_t kStranger = 54343;

// Owns one temporary folder per test. The tests that loop over kPlacers put a new folder into dir_
// for each round, so path() and entries() follow to the new one.
class CopyMetadata : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeDiskTempDir();
    ASSERT_TRUE(dir_->isValid());
  }
  QString path(const QString& name) const { return dir_->filePath(name); }
  // Hidden and System matter here: staged copies have names that begin with a dot, and without
  // these flags a leftover would go unnoticed. The names come sorted, so they can be compared with
  // a fixed list.
  QStringList entries(const QString& folder = QString()) const {
    return QDir(folder.isEmpty() ? dir_->path() : folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  // A file of another owner, private to owner and group, with an ACL for a
  // colleague and an attribute of the user's own.
  void makeForeignFile(const QString& file) {
    // The assertions and the skip below leave only this function. A caller must therefore check
    // HasFatalFailure() and IsSkipped() itself before it goes on.
    writeFile(file, "the old database");
    const QByteArray native = QFile::encodeName(file);
    ASSERT_EQ(::chown(native.constData(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    // The access list comes after chmod because chmod on a file with a list rewrites the list's
    // mask. Setting the list in turn changes the mode: the group bits now show the mask, so 0640
    // becomes 0660.
    if (!setAttribute(file, "system.posix_acl_access", aclGranting(kStranger + 1)) ||
        !setAttribute(file, "user.department", "accounts"))
      GTEST_SKIP() << "the build tree's file system keeps no ACLs or user extended attributes";
  }
  std::unique_ptr<QTemporaryDir> dir_;
};

// Both ways of putting a file in place: the copy, and the move of a copy
// that is not needed afterwards.
struct Placer {
  const char* name;
  CopyResult (*place)(const QString&, const QString&, const std::optional<FileIdentity>&, const CopyProgress&);
  bool movesTheSource;
};
const Placer kPlacers[] = {{"copy", &copyIntoPlace, false}, {"move", &moveIntoPlace, true}};

TEST_F(CopyMetadata, IntoPlaceKeepsOwnerPermissionsAndAttributesAndFollowsALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root";
  for (const Placer& placer : kPlacers) {
    SCOPED_TRACE(placer.name);
    dir_ = testing_support::makeDiskTempDir();
    QDir().mkdir(path("real"));
    const QString target = path("real/db.mdb");
    makeForeignFile(target);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(QFile::link(QStringLiteral("real/db.mdb"), path("link.mdb")));
    writeFile(path("compacted.mdb"), "the compacted database");
    const struct stat before = statOf(target);
    const ino_t compacted = statOf(path("compacted.mdb")).st_ino;
    const auto attributesBefore = extendedAttributes(target);

    const CopyResult placed = placer.place(path("compacted.mdb"), path("link.mdb"), std::nullopt, {});
    ASSERT_TRUE(placed) << placed.failure.toStdString();

    EXPECT_TRUE(QFileInfo(path("link.mdb")).isSymLink()) << "the link stays a link";
    EXPECT_EQ(readFile(target), QByteArray("the compacted database"));
    const struct stat after = statOf(target);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ino == compacted, placer.movesTheSource);
    EXPECT_EQ(QFileInfo::exists(path("compacted.mdb")), !placer.movesTheSource);
    EXPECT_EQ(after.st_uid, kOwner);
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(extendedAttributes(target), attributesBefore);
    EXPECT_EQ(entries(path("real")), QStringList{QStringLiteral("db.mdb")});
    EXPECT_TRUE(placed.failure.isEmpty());
  }
}

TEST_F(CopyMetadata, IntoPlaceRefusesATargetThatChangedMeanwhile) {
  for (const Placer& placer : kPlacers) {
    SCOPED_TRACE(placer.name);
    dir_ = testing_support::makeDiskTempDir();
    writeFile(path("db.mdb"), "version 1");
    writeFile(path("new.mdb"), "compacted");
    const std::optional<FileIdentity> measured = fileIdentity(path("db.mdb"));
    writeFile(path("db.mdb"), "version 2, written by someone else");

    const CopyResult placed = placer.place(path("new.mdb"), path("db.mdb"), measured, {});
    EXPECT_FALSE(placed);
    EXPECT_EQ(readFile(path("db.mdb")), QByteArray("version 2, written by someone else"));
    EXPECT_TRUE(placed.failure.contains(QStringLiteral("changed while it was being replaced")));
    EXPECT_EQ(placed.error, 0) << "a refusal, not a disk that failed";
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("db.mdb"), QStringLiteral("new.mdb")}));
  }
}

// A source with a second name is copied, never moved: the database must not
// share its bytes with a name someone else made.
TEST_F(CopyMetadata, MoveIntoPlaceCopiesASourceThatHasAnotherName) {
  writeFile(path("db.mdb"), "old");
  writeFile(path("new.mdb"), "compacted");
  ASSERT_EQ(::link(qPrintable(path("new.mdb")), qPrintable(path("other.mdb"))), 0);

  const CopyResult moved = moveIntoPlace(path("new.mdb"), path("db.mdb"));
  ASSERT_TRUE(moved) << moved.failure.toStdString();
  EXPECT_EQ(readFile(path("db.mdb")), QByteArray("compacted"));
  EXPECT_NE(statOf(path("db.mdb")).st_ino, statOf(path("other.mdb")).st_ino);
  EXPECT_TRUE(QFileInfo::exists(path("new.mdb")));
}

// A copy whose owner or attributes the copier may not give is left to its
// owner alone, never open to the people the source kept out.
TEST_F(CopyMetadata, ACopyThatCannotKeepItsOwnerIsLeftToItsOwnerAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
  dir_ = testing_support::makeTempDirOtherUsersReach();
  ASSERT_TRUE(dir_) << "no folder that another user can reach (/var/tmp, /tmp)";
  const QString source = path("source.mdb");
  makeForeignFile(source);
  if (HasFatalFailure() || IsSkipped()) return;
  ::chmod(QFile::encodeName(source).constData(), 0644);  // readable by the stranger
  QDir().mkdir(path("out"));
  ::chmod(QFile::encodeName(path("out")).constData(), 0777);
  ::chmod(QFile::encodeName(dir_->path()).constData(), 0755);
  const QString copy = path("out/copy.mdb");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool copied =
        ::setgid(kStranger) == 0 && ::setuid(kStranger) == 0 && copyFile(source, copy, false).copied;
    ::_exit(copied ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(copy), QByteArray("the old database"));
  const struct stat st = statOf(copy);
  EXPECT_EQ(st.st_uid, kStranger);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CopyMetadata, CopyKeepsOwnerAndAccessListWhereItMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root";
  const QString source = path("source.mdb");
  makeForeignFile(source);
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(copyFile(source, path("copy.mdb"), false));
  const struct stat st = statOf(path("copy.mdb"));
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_gid, kGroup);
  // Compares the whole mode, file type included. Its permission part is 0660, because the group
  // bits stand for the access list's mask.
  EXPECT_EQ(st.st_mode, statOf(source).st_mode);
  EXPECT_EQ(extendedAttributes(path("copy.mdb")), extendedAttributes(source));
}

// A FIFO has no writer here: opening it for reading the usual way would wait
// for ever. Copies refuse it at once.
TEST_F(CopyMetadata, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.mdb")).constData(), 0600), 0);
  writeFile(path("db.mdb"), "data");
  const CopyResult copied = copyFile(path("pipe.mdb"), path("copy.mdb"), false);
  EXPECT_FALSE(copied);
  EXPECT_TRUE(copied.failure.contains(QStringLiteral("is not a file that can be copied")));
  EXPECT_FALSE(copyIntoPlace(path("pipe.mdb"), path("db.mdb")));
  EXPECT_FALSE(copyIntoPlace(path("db.mdb"), path("pipe.mdb")));
  EXPECT_EQ(readFile(path("db.mdb")), QByteArray("data"));
}

TEST(CopyOnAFullDrive, SaysTheDriveIsFull) {
  testing_support::TmpfsMount small("size=64k");
  if (!small.mounted()) GTEST_SKIP() << "Cannot mount a small tmpfs here (needs root).";
  auto dir = testing_support::makeDiskTempDir();
  const QString source = dir->filePath("big.mdb");
  writeFile(source, QByteArray(1 << 20, 'b'));
  const QString target = small.path() + QStringLiteral("/db.mdb");
  writeFile(target, "previous database");
  const CopyResult placed = copyIntoPlace(source, target);
  EXPECT_FALSE(placed);
  EXPECT_TRUE(placed.failure.contains(QStringLiteral("No space left on device"))) << placed.failure.toStdString();
  EXPECT_EQ(placed.error, ENOSPC);
  EXPECT_EQ(readFile(target), QByteArray("previous database"));
}

// Only names copyFile and copyIntoPlace make for that very destination,
// and only while no live process writes them, count as unfinished copies.
TEST_F(CopyMetadata, UnfinishedCopiesAreOnlyAbandonedCopiesOfThatDestination) {
  const QStringList abandoned = {path(".db.mdb.mervane-a1B2c3"), path(".db.mdb.mervane-ZZZZZZ")};
  // Each name breaks one condition: three characters at the end instead of six, seven instead of
  // six, another destination, no leading dot, another middle part, and a copy still locked by a
  // writer.
  const QStringList notThem = {path(".db.mdb.mervane-abc"),     path(".db.mdb.mervane-a1B2c3d"),
                               path(".other.mdb.mervane-a1B2c3"), path("db.mdb.mervane-a1B2c3"),
                               path(".db.mdb.copy-a1B2c3"),     path(".db.mdb.mervane-Held01")};
  for (const QString& file : abandoned + notThem) writeFile(file, "x");
  // The name fits the pattern, but a symbolic link is not a copy and must not be listed.
  ASSERT_TRUE(QFile::link(path("elsewhere"), path(".db.mdb.mervane-LiNk01")));
  // Stands for a live writer. It must exist before the search below, and it keeps its lock until
  // the test ends.
  testing_support::LockHolder writer(path(".db.mdb.mervane-Held01"), testing_support::LockKind::Flock);

  QStringList found = unfinishedCopies(path("db.mdb"));
  QStringList expected = abandoned;
  found.sort();
  expected.sort();
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(stagedCopyName(QStringLiteral("db.mdb")) == QStringLiteral(".db.mdb.mervane-XXXXXX"));
}

TEST_F(CopyMetadata, FilesMadeOnlyWhereNothingIsAndDeletedOnlyAsMade) {
  writeFile(path("taken"), "a user's file");
  // The link points to a file that does not exist. Creating through it would make "victim", which
  // is checked below.
  ASSERT_TRUE(QFile::link(path("victim"), path("link")));
  // Turns a thrown Failure into its number, and gives 0 when the call goes through.
  auto number = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const mervane::Failure& failure) {
      return failure.number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { createTextFile(path("taken"), QStringLiteral("x")); }), 58);
  EXPECT_EQ(number([&] { createTextFile(path("link"), QStringLiteral("x")); }), 58);
  EXPECT_FALSE(QFileInfo::exists(path("victim")));
  EXPECT_EQ(readFile(path("taken")), QByteArray("a user's file"));

  const CreatedFile made = createTextFile(path("probe"), QStringLiteral("x"));
  EXPECT_EQ(readFile(path("probe")), QByteArray("x\n"));
  // Someone swaps another file in under the name: it is not deleted.
  writeFile(path("other"), "swapped in");
  // The rename puts a different file under the same name in one step, so `made` no longer
  // describes what lies there.
  ASSERT_EQ(::rename(QFile::encodeName(path("other")).constData(), QFile::encodeName(path("probe")).constData()), 0);
  EXPECT_EQ(number([&] { deleteCreatedFile(made); }), 75);
  EXPECT_EQ(readFile(path("probe")), QByteArray("swapped in"));

  // The counterpart: a file nobody touched is deleted without a failure.
  const CreatedFile again = createTextFile(path("probe2"), QStringLiteral("x"));
  deleteCreatedFile(again);
  EXPECT_FALSE(QFileInfo::exists(path("probe2")));
}

TEST_F(CopyMetadata, CreationMaskWithholdsWhatTheModelWithholds) {
  writeFile(path("model"), "m");
  ::chmod(QFile::encodeName(path("model")).constData(), 0640);
  // Fixes a known mask and keeps the caller's. Under 022 alone a file asked for with 0666 would
  // get 0644, so the 0640 expected below can only come from the scope.
  const mode_t before = ::umask(022);
  {
    const CreationMaskScope scope(path("model"));
    const int fd = ::open(QFile::encodeName(path("made")).constData(), O_CREAT | O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // The mask can only be read by setting it, so this one call fetches what the scope left behind
  // and gives the process its own mask back.
  const mode_t after = ::umask(before);
  EXPECT_EQ(after, mode_t(022)) << "the mask comes back";
  EXPECT_EQ(statOf(path("made")).st_mode & 0777, 0640u);
}

}  // namespace
