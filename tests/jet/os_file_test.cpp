// The engine's OS layer on real files: reads and writes at offsets, a new
// file that refuses an existing name, the rename that never replaces,
// whole-file locks between two opens, names outside ASCII; and on Windows
// the exclusive open the share modes make, which the compaction relies on.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/failure.h"
#include "jet/dao/dao.h"
#include "jet/os/file.h"
#include "jet/os/utf8_path.h"
#include "tests/jet/jet_test_support.h"

namespace {

namespace os = mervane::jet::os;
using jet_test::TempDir;
using os::File;

// The os:: functions take names as UTF-8, while TempDir and std::filesystem work with path. On
// Windows path.string() would go through the narrow code page and could lose characters, so the
// tests convert here instead.
std::string utf8(const std::filesystem::path& path) { return os::utf8_from_path(path); }

// The File comes back open. The first test keeps it to write more; the others drop the result, so
// the temporary goes at the end of the statement, before the path is opened again. The checks are
// EXPECTs because gtest's ASSERT macros return without a value and can't be used in a function
// that returns one.
File make_file(const std::string& path, const std::string& content) {
  std::error_code ec;
  File file = File::create_new(path, 0600, ec);
  EXPECT_FALSE(ec) << path << ": " << ec.message();
  file.write_at(0, content.data(), content.size(), ec);
  EXPECT_FALSE(ec) << ec.message();
  return file;
}

// ec stands before sharing so that sharing can have a default. Tests that want only the outcome
// drop the returned File and look at ec.
File open(const std::string& path, File::Access access, std::error_code& ec,
          File::Sharing sharing = File::Sharing::Shared) {
  return File::open_existing(path, access, ec, sharing);
}

std::string read_all(const File& file) {
  std::error_code ec;
  std::string text(static_cast<std::size_t>(file.size(ec)), '\0');
  // Shrinking to the count actually read makes a short read show up as a shorter string, not as
  // one padded with NULs.
  text.resize(file.read_at(0, text.data(), text.size(), ec));
  EXPECT_FALSE(ec) << ec.message();
  return text;
}

TEST(OsFile, WritesAndReadsAtOffsetsAndReadsShortOnlyAtTheEnd) {
  TempDir dir;
  const std::string path = utf8(dir.path() / "pages.bin");
  File file = make_file(path, "");
  std::error_code ec;
  const std::string distant = "far away";
  // The file is still empty here, so this write extends it to 70008 bytes (70000 plus the 8 of
  // "far away") and leaves bytes 0 to 69999 as a gap.
  file.write_at(70000, distant.data(), distant.size(), ec);
  ASSERT_FALSE(ec) << ec.message();
  file.sync(ec);
  EXPECT_FALSE(ec) << ec.message();
  file.close(ec);
  EXPECT_FALSE(ec) << ec.message();

  const File again = open(path, File::Access::Read, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(again.size(ec), 70000U + distant.size());
  char buffer[32] = {};
  // Only 8 bytes are left at this offset although 32 are asked for; the short count is the signal
  // of the end.
  EXPECT_EQ(again.read_at(70000, buffer, sizeof buffer, ec), distant.size());
  EXPECT_EQ(std::string(buffer, distant.size()), distant);
  // The first four bytes of the buffer still hold "far " from the read before, so zeros found in
  // them next must have come from the file.
  EXPECT_EQ(again.read_at(10, buffer, 4, ec), 4U);
  EXPECT_EQ(std::count(buffer, buffer + 4, '\0'), 4) << "the gap before the write reads as zeros";
  // Offset 90000 lies past the end at 70008: the read gives 0 bytes, and ec must stay clear, as
  // the end of a file is no error.
  EXPECT_EQ(again.read_at(90000, buffer, 4, ec), 0U);
  EXPECT_FALSE(ec) << ec.message();
}

TEST(OsFile, NewFilesAndRenamesNeverReplaceAnExistingName) {
  TempDir dir;
  const std::string kept = utf8(dir.path() / "kept.mdb"), moved = utf8(dir.path() / "moved.tmp");
  make_file(kept, "precious");
  make_file(moved, "new");
  std::error_code ec;
  File::create_new(kept, 0600, ec);
  // Comparing with std::errc goes through the portable error condition, so the same line holds for
  // the Windows code and the POSIX one.
  EXPECT_EQ(ec, std::errc::file_exists);
  os::rename_no_replace(moved, kept, ec);
  EXPECT_EQ(ec, std::errc::file_exists);
  // A refused create or rename must leave the old content alone. The source must survive too: the
  // next rename moves the same file to a free name and finds "new" in it.
  EXPECT_EQ(read_all(open(kept, File::Access::Read, ec)), "precious");

  const std::string target = utf8(dir.path() / "target.mdb");
  os::rename_no_replace(moved, target, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(os::name_taken(moved));
  EXPECT_EQ(read_all(open(target, File::Access::Read, ec)), "new");
  os::remove_file(target, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(os::name_taken(target));
}

TEST(OsFile, TellsFilesFoldersAndMissingNamesApart) {
  TempDir dir;
  const std::string file = utf8(dir.path() / "a.mdb"), folder = utf8(dir.path() / "folder.mdb");
  const std::string missing = utf8(dir.path() / "missing.mdb");
  make_file(file, "x");
  // The folder also ends in .mdb, so its kind can't be told from the name.
  std::filesystem::create_directory(os::path_from_utf8(folder));
  std::error_code ec;
  EXPECT_EQ(os::path_kind(file, ec), os::PathKind::RegularFile);
  EXPECT_EQ(os::path_kind(folder, ec), os::PathKind::Directory);
  EXPECT_EQ(os::path_kind(missing, ec), os::PathKind::Missing);
  // A missing name is an answer of path_kind, not an error; only opening it, below, sets ec.
  EXPECT_FALSE(ec) << ec.message();
  open(folder, File::Access::Read, ec);
  EXPECT_EQ(ec, os::not_a_regular_file());
  open(missing, File::Access::Read, ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(OsFile, NamesOutsideAsciiAreTheSameFileEverywhere) {
  TempDir dir;
  // The literal is split before "cher" because a hex escape takes in every hex digit that follows:
  // unsplit, the c would become part of \xBC.
  const std::string name = "B\xC3\xBC" "cher \xE2\x80\x93 \xE6\x95\xB0\xE6\x8D\xAE.mdb";  // Bücher – 数据.mdb
  // Joined as UTF-8 text on purpose: appending the narrow string to a path would have Windows read
  // its bytes in the code page.
  const std::string path = utf8(dir.path()) + "/" + name;
  make_file(path, "umlaut");
  EXPECT_TRUE(os::name_taken(path));
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) listed.push_back(utf8(entry.path().filename()));
  // Exactly one entry with exactly these bytes: a name converted wrongly on the way to the disk
  // would be listed differently.
  EXPECT_EQ(listed, std::vector<std::string>{name});
  std::error_code ec;
  EXPECT_EQ(read_all(open(path, File::Access::Read, ec)), "umlaut");
  EXPECT_EQ(std::filesystem::file_size(os::path_from_utf8(path)), 6U);
}

// Both locks are taken within one process, so they must belong to the open file. Classic POSIX
// record locks belong to the process and would not keep these two opens apart.
TEST(OsFile, AWholeFileLockKeepsOtherOpensOutUntilItsFileCloses) {
  TempDir dir;
  const std::string path = utf8(dir.path() / "locked.mdb");
  make_file(path, "data");
  std::error_code ec;
  File holder = open(path, File::Access::ReadWrite, ec);
  File other = open(path, File::Access::ReadWrite, ec);
  ASSERT_FALSE(ec) << ec.message();

  // The first argument asks for an exclusive lock when true and a shared one when false.
  ASSERT_EQ(holder.lock_whole_file(true, ec), os::LockOutcome::Taken);
  EXPECT_TRUE(other.locked_by_other(ec));
  EXPECT_EQ(other.lock_whole_file(false, ec), os::LockOutcome::HeldExclusivelyByOther);
  EXPECT_EQ(other.lock_whole_file(true, ec), os::LockOutcome::HeldExclusivelyByOther);
  // Nothing unlocks explicitly; closing the file is what gives the lock up.
  holder.close(ec);
  EXPECT_FALSE(other.locked_by_other(ec));

  File reader = open(path, File::Access::Read, ec);
  ASSERT_EQ(reader.lock_whole_file(false, ec), os::LockOutcome::Taken);
  // A shared lock also blocks an exclusive one, but the outcome differs from the case above, so a
  // caller can tell the two apart. Being refused is an outcome and leaves ec clear.
  EXPECT_EQ(other.lock_whole_file(true, ec), os::LockOutcome::HeldByOther);
  EXPECT_FALSE(ec) << ec.message();
}

#ifdef _WIN32

TEST(OsFileWindows, AnExclusiveOpenIsRefusedWhileAnyOtherOpenExists) {
  TempDir dir;
  const std::string path = utf8(dir.path() / "shared.mdb");
  make_file(path, "data");
  std::error_code ec;
  File reader = open(path, File::Access::Read, ec);
  ASSERT_FALSE(ec) << ec.message();
  // Both opens only read, yet the second must fail: exclusive means no other open at all, not just
  // no other writer.
  open(path, File::Access::Read, ec, File::Sharing::Exclusive);
  EXPECT_EQ(ec, os::held_by_other());
  reader.close(ec);
  File exclusive = open(path, File::Access::ReadWrite, ec, File::Sharing::Exclusive);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(exclusive.other_opens(), os::OtherOpens::None);
}

TEST(OsFileWindows, AnExclusiveOpenLetsThisProcessReadThroughItAndNoOneWrite) {
  TempDir dir;
  const std::string path = utf8(dir.path() / "held.mdb");
  make_file(path, "held data");
  std::error_code ec;
  File held = open(path, File::Access::Read, ec, File::Sharing::Exclusive);
  ASSERT_FALSE(ec) << ec.message();
  // A plain shared open by the same process succeeds despite the exclusive hold.
  File reader = open(path, File::Access::Read, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(read_all(reader), "held data");
  open(path, File::Access::ReadWrite, ec);
  EXPECT_EQ(ec, os::held_by_other()) << "a read-only hold lends no write access";
  held.close(ec);
  EXPECT_EQ(read_all(reader), "held data") << "the reader outlives the hold";
  reader.close(ec);
  // With the hold and the reader both closed, write access is free again, which shows that neither
  // left a handle behind.
  open(path, File::Access::ReadWrite, ec);
  EXPECT_FALSE(ec) << ec.message();
}

// Another program (tests/jet/file_holder_windows.cpp) holding a file until
// this object goes.
class HolderProcess {
 public:
  // Starts the program and returns once it has created its ready file, waiting at most 300 times
  // 100 ms, or 30 seconds. Problems are reported with ADD_FAILURE because a constructor can't use
  // gtest's fatal assertions.
  explicit HolderProcess(const std::filesystem::path& file) {
    // The quotes keep a path with spaces as one argument.
    std::wstring command = L"\"" + std::filesystem::path(MERVANE_FILE_HOLDER).wstring() + L"\" \"" + file.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into its command line, so it needs the mutable buffer of a wstring,
    // not a literal.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      ADD_FAILURE() << "the holder process did not start";
      // process_ is still all zeros here, which tells the destructor that there is nothing to end.
      return;
    }
    std::filesystem::path ready = file;
    // += appends to the whole name, giving held.mdb.ready; replace_extension would drop the .mdb.
    ready += ".ready";
    for (int waited = 0; waited < 300 && !std::filesystem::exists(ready); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!std::filesystem::exists(ready)) ADD_FAILURE() << "the holder process did not get ready";
  }
  // TerminateProcess only starts the ending. The wait lets the process be gone, and its file
  // handles closed, before the test opens the database again.
  ~HolderProcess() {
    if (process_.hProcess == nullptr) return;
    ::TerminateProcess(process_.hProcess, 0);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  // A copy would end the process and close its handles a second time.
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

 private:
  PROCESS_INFORMATION process_{};
};

TEST(OsFileWindows, ADatabaseAnotherProgramHoldsIsRefusedAndFreeOnceItEnds) {
  const std::vector<std::string> corpus = jet_test::corpus_files();
  if (corpus.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  TempDir dir;
  const std::filesystem::path db = jet_test::copy_into(corpus.front(), dir.path(), "held.mdb");
  const std::vector<std::uint8_t> before = jet_test::read_bytes(db);
  {
    // The inner block bounds the hold: the holder ends at its closing brace, before the bytes are
    // compared and the second compaction runs.
    HolderProcess holder(db);
    std::error_code ec;
    // Checks first that the holder really keeps the file, so that the engine's refusal below has a
    // known cause.
    open(utf8(db), File::Access::Read, ec, File::Sharing::Exclusive);
    EXPECT_EQ(ec, os::held_by_other());
    try {
      mervane::jet::DBEngine().CompactDatabase(utf8(db), utf8(dir.path() / "out.mdb"));
      ADD_FAILURE() << "the compaction ran while another program held the database";
    } catch (const mervane::Failure& f) {
      EXPECT_EQ(f.number(), mervane::errnum::kJetLockedByOther) << f.description();
    }
  }
  EXPECT_EQ(jet_test::read_bytes(db), before) << "a refused compaction changed the file";
  mervane::jet::DBEngine().CompactDatabase(utf8(db), utf8(dir.path() / "out.mdb"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out.mdb"));
}

TEST(OsFileWindows, TheEngineRefusesToCompactADatabaseAnotherOpenHolds) {
  const std::vector<std::string> corpus = jet_test::corpus_files();
  if (corpus.empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  TempDir dir;
  const std::filesystem::path db = jet_test::copy_into(corpus.front(), dir.path(), "busy.mdb");
  std::error_code ec;
  // Here the other open is in this same process, with write access and default sharing; that too
  // must stop the compaction.
  File other = open(utf8(db), File::Access::ReadWrite, ec);
  ASSERT_FALSE(ec) << ec.message();
  try {
    mervane::jet::DBEngine().CompactDatabase(utf8(db), utf8(dir.path() / "out.mdb"));
    ADD_FAILURE() << "the compaction ran while another open held the database";
  } catch (const mervane::Failure& f) {
    EXPECT_EQ(f.number(), mervane::errnum::kJetLockedByOther) << f.description();
  }
  // The refusal must leave no output behind under the target name.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.mdb"));
  other.close(ec);
  mervane::jet::DBEngine().CompactDatabase(utf8(db), utf8(dir.path() / "out.mdb"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out.mdb"));
}

#endif

}  // namespace
