// The engine objects and the exclusive open, against real processes: a free
// database opens exclusively (twice in a row), and a database held open or
// locked by another process, one whose lock file another process locks, a
// read-only file and a file that is no database are all refused with the
// engine's numbers, leaving the file as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/failure.h"
#include "jet/dao/dao.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane;
using namespace mervane::jet;
using namespace jet_test;

fs::path sample_database(const fs::path& dir) {
  const fs::path source = corpus_dir() / "jet4/empty.mdb";
  if (!fs::exists(source)) return {};
  return copy_into(source, dir, "Shop.mdb");
}

// A child process that runs `hold` (open a file, lock it...) and then waits
// until it is killed. The constructor returns once the child is ready.
class Holder {
 public:
  explicit Holder(const std::function<void()>& hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      hold();
      const char ok = 1;
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    if (::read(ready[0], &ok, 1) != 1) ADD_FAILURE() << "the holder process did not get ready";
    ::close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

void hold_open(const fs::path& file) {
  if (::open(file.c_str(), O_RDONLY) < 0) ::_exit(1);
}

void hold_lock(const fs::path& file, short type) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x10000000;  // Jet locks byte ranges far into its lock file
  lock.l_len = 1;
  if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) ::_exit(1);
}

std::int32_t open_exclusively(const fs::path& file) {
  DBEngine engine;
  std::unique_ptr<Workspace> workspace = engine.CreateWorkspace("", "admin", "", kJetWorkspaceType);
  try {
    std::unique_ptr<Database> db = workspace->OpenDatabase(file.string(), true, false);
    db->Close();
    workspace->Close();
    return 0;
  } catch (const Failure& f) {
    EXPECT_FALSE(f.description().empty());
    return f.number();
  }
}

class Probe : public testing::Test {
 protected:
  void SetUp() override {
    db_ = sample_database(dir_.path());
    if (db_.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    before_ = read_bytes(db_);
  }
  void expect_unchanged() { EXPECT_EQ(read_bytes(db_), before_) << "a refused open changed the file"; }

  TempDir dir_;
  fs::path db_;
  std::vector<std::uint8_t> before_;
};

TEST_F(Probe, FreeDatabaseOpensExclusivelyTwiceInARow) {
  EXPECT_EQ(open_exclusively(db_), 0);
  EXPECT_EQ(open_exclusively(db_), 0);
  expect_unchanged();
}

// The compaction tells its caller when it holds the source, before it
// reads a page of it: a second handle then finds the file locked, and no
// progress has been told yet.
TEST_F(Probe, TheCompactionTellsWhenItHoldsTheSource) {
  int told = 0;
  int reports = 0;
  int reports_when_told = -1;
  bool locked_when_told = false;
  DBEngine().CompactDatabase(
      db_.string(), (dir_.path() / "compacted.mdb").string(),
      [&](std::uint64_t, std::uint64_t) { ++reports; },
      [&] {
        ++told;
        reports_when_told = reports;
        std::error_code ec;
        const os::File other = os::File::open_existing(db_.string(), os::File::Access::Read, ec);
        locked_when_told = !ec && other.locked_by_other(ec);
      });

  EXPECT_EQ(told, 1);
  EXPECT_TRUE(locked_when_told);
  EXPECT_EQ(reports_when_told, 0);
  EXPECT_GT(reports, 0);
  expect_unchanged();
}

TEST_F(Probe, DatabaseHeldOpenByAnotherProcessIsRefused) {
  {
    Holder holder([&] { hold_open(db_); });
    EXPECT_EQ(open_exclusively(db_), errnum::kJetLockedByOther);
  }
  EXPECT_EQ(open_exclusively(db_), 0) << "the refusal must not outlive the other process";
  expect_unchanged();
}

TEST_F(Probe, DatabaseOpenedExclusivelyByAnotherProcessIsRefused) {
  Holder holder([&] {
    DBEngine engine;
    static std::unique_ptr<Database> kept;  // held until the process is killed
    kept = engine.CreateWorkspace("", "admin", "", kJetWorkspaceType)->OpenDatabase(db_.string(), true, false);
  });
  EXPECT_EQ(open_exclusively(db_), errnum::kJetExclusiveByOther);
  expect_unchanged();
}

TEST_F(Probe, LockedLockFileIsRefusedAndAnUnlockedOneIsNot) {
  const fs::path ldb = dir_.path() / "Shop.ldb";
  {
    Holder holder([&] { hold_lock(ldb, F_WRLCK); });
    EXPECT_EQ(open_exclusively(db_), errnum::kJetLockedByOther);
  }
  ASSERT_TRUE(fs::exists(ldb));  // left behind by a crashed user: no longer locked
  EXPECT_EQ(open_exclusively(db_), 0);
  expect_unchanged();
}

TEST_F(Probe, ReadOnlyFileCannotBeOpenedForWriting) {
  fs::path file = db_;
  const fs::path mount_point = dir_.path() / "ro";
  bool mounted = false;
  if (::geteuid() == 0) {
    // root may write whatever the mode bits say; only a read-only mount stops it.
    fs::create_directory(mount_point);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=4m") != 0)
      GTEST_SKIP() << "running as root and mounting a tmpfs is not permitted here, so no file is read-only to us";
    mounted = true;
    file = copy_into(db_, mount_point, "Shop.mdb");
    if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      ::umount(mount_point.c_str());
      GTEST_SKIP() << "remounting the tmpfs read-only is not permitted here";
    }
  } else {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  EXPECT_EQ(open_exclusively(file), errnum::kJetCannotOpen);
  DBEngine engine;
  auto read_only = engine.CreateWorkspace("", "admin", "", kJetWorkspaceType)->OpenDatabase(file.string(), true, true);
  EXPECT_TRUE(read_only->is_open());
  read_only->Close();
  if (mounted) ::umount(mount_point.c_str());
}

// An ordinary user cannot see another user's programs in /proc: a program
// of another user that holds the database open, read-write and without a
// lock, must still be seen, and where the system will not tell, the open is
// refused rather than let the file be replaced under that program.
class ProbeAsOrdinaryUser : public Probe {
 protected:
  static constexpr uid_t kRunner = 54351;
  static constexpr uid_t kOtherUser = 54352;

  void SetUp() override {
    Probe::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    ::chmod(dir_.path().c_str(), 0777);
  }
  void give_database(uid_t owner) {
    ASSERT_EQ(::chown(db_.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(db_.c_str(), 0666), 0);
  }
  // The exclusive open, made by a process of `uid`: the engine's number.
  std::int32_t open_exclusively_as(uid_t uid) {
    int result[2];
    if (::pipe(result) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(result[0]);
      std::int32_t number = -1;
      if (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0) number = open_exclusively(db_);
      if (::write(result[1], &number, sizeof number) != sizeof number) ::_exit(1);
      ::_exit(0);
    }
    ::close(result[1]);
    std::int32_t number = -1;
    if (::read(result[0], &number, sizeof number) != sizeof number) number = -1;
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    return number;
  }
};

TEST_F(ProbeAsOrdinaryUser, AProgramOfAnotherUserHoldingItOpenIsSeen) {
  give_database(kRunner);
  EXPECT_EQ(open_exclusively_as(kRunner), 0) << "a free database of one's own opens";
  {
    Holder holder([&] {
      if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0 || ::open(db_.c_str(), O_RDWR) < 0) ::_exit(1);
    });
    EXPECT_EQ(open_exclusively_as(kRunner), errnum::kJetLockedByOther);
  }
  expect_unchanged();
}

TEST_F(ProbeAsOrdinaryUser, AnotherUsersDatabaseThatNoOneCanVouchForIsRefused) {
  give_database(kOtherUser);
  EXPECT_EQ(open_exclusively_as(kRunner), errnum::kJetCouldNotLock);
  EXPECT_EQ(open_exclusively(db_), 0) << "the administrator sees every program";
  expect_unchanged();
}

TEST_F(Probe, FilesThatAreNoDatabaseAreRefused) {
  const fs::path text = dir_.path() / "Notes.mdb";
  const std::string content = "not a database\n";
  write_bytes(text, std::vector<std::uint8_t>(content.begin(), content.end()));
  EXPECT_EQ(open_exclusively(text), errnum::kJetUnrecognised);
  EXPECT_EQ(read_bytes(text), std::vector<std::uint8_t>(content.begin(), content.end()));
  EXPECT_EQ(open_exclusively(dir_.path() / "Missing.mdb"), errnum::kJetNotFound);
  EXPECT_FALSE(fs::exists(dir_.path() / "Missing.mdb"));
}

TEST(Workspaces, OnlyTheJetTypeAndTheAdminAccountAreAccepted) {
  DBEngine engine;
  EXPECT_NO_THROW(engine.CreateWorkspace("", "Admin", "", kJetWorkspaceType));
  EXPECT_THROW(engine.CreateWorkspace("", "admin", "", 1), Failure);
  try {
    engine.CreateWorkspace("", "admin", "secret", kJetWorkspaceType);
    ADD_FAILURE() << "a password was accepted without a workgroup file";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 3029);
  }
  auto workspace = engine.CreateWorkspace("", "admin", "", kJetWorkspaceType);
  workspace->Close();
  EXPECT_THROW(workspace->OpenDatabase("/nonexistent.mdb", true, false), Failure);
}

}  // namespace
