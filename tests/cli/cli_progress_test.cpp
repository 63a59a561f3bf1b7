// The one-line progress of the long commands (compact, repair): shown on a
// terminal, rewritten in place and wiped at the end; nothing at all when
// standard error is a pipe or a file, where a program reads it.
#include "tests/jet/jet_test_support.h"

namespace {

using namespace jet_test;

struct LongCommand {
  const char* name;
  const char* args;   // %s the database, %w a folder of its own
  const char* shown;  // what the terminal must have seen
  bool slowDisk;      // run it with every fsync held up, so that its steps last long enough to tell their progress
};

class CliProgress : public testing::TestWithParam<LongCommand> {
 protected:
  void SetUp() override {
    db_ = (dir_.path() / "Shop.mdb").string();
    work_ = (dir_.path() / "work").string();
    fs::create_directory(work_);
    int status = -1;
    run(shell_quote(MERVANE_CLI) + " build " + shell_quote(db_) + " --size 2M --bloat", &status);
    ASSERT_EQ(status, 0);
  }
  std::string command() const {
    std::string args = GetParam().args;
    args.replace(args.find("%s"), 2, shell_quote(db_));
    args.replace(args.find("%w"), 2, shell_quote(work_));
    return shell_quote(MERVANE_CLI) + " " + args;
  }

  TempDir dir_;
  std::string db_, work_;
};

TEST_P(CliProgress, NothingExtraOnAPipe) {
  int status = -1;
  const std::string err = run(command() + " 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err, "") << "standard error holds only the command's messages";
}

TEST_P(CliProgress, OneLineOnATerminal) {
  if (!have_tool("script")) GTEST_SKIP() << "script (util-linux) is not installed: no terminal to give it";
  std::string slow;
  if (GetParam().slowDisk) {
    if (!have_tool("strace")) GTEST_SKIP() << "strace is not installed: no way to make the disk slow";
    if (run("strace -o /dev/null true 2>&1").find("PTRACE") != std::string::npos) GTEST_SKIP() << "strace may not trace here";
    // A traced process cannot be searched for leaks at its exit (the leak
    // checker needs to trace it itself): sanitizer builds skip that there.
    slow = "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
           "strace -f -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:delay_enter=500000 ";
  }
  int status = -1;
  // script gives the command a terminal; its standard output goes elsewhere.
  const std::string terminal =
      run("script -qec " + shell_quote(slow + command() + " >/dev/null") + " /dev/null", &status);
  EXPECT_EQ(status, 0) << terminal;
  EXPECT_NE(terminal.find(std::string("\r") + GetParam().shown), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\n'), std::string::npos) << "one line, rewritten in place: " << terminal;
  // Wiped at the end: blanks over the line, the cursor back at its start.
  EXPECT_TRUE(terminal.ends_with("\r")) << terminal;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliProgress,
    // compact tells every step of the compaction; repair tells the run's
    // progress as the window's bar shows it.
    testing::Values(LongCommand{"Compact", "compact %s %w/out.mdb", "mervane-cli compact: 100%", false},
                    LongCommand{"Repair", "repair %s --work-folder %w", "mervane-cli repair: ", true}),
    [](const testing::TestParamInfo<LongCommand>& param) { return std::string(param.param.name); });

}  // namespace
