// mervane-cli when the disk fails under it (mervane-cli-faults: the same
// program with the test suite's fault plan armed from MERVANE_FAULT): a
// read that fails ends check, compact and repair with status 3 and says the
// disk or the network failed, never that the database is damaged; a single
// failed read is tried again; a full disk under compact leaves nothing; and a
// compact killed midway leaves a file the next compact removes.
#include "tests/cli/cli_command.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace jet_test;

using Result = CliResult;

Result cli(const std::string& fault, const std::string& args) {
  return run_command_line("MERVANE_FAULT=" + shell_quote(fault) + " timeout 60 " + shell_quote(MERVANE_CLI_FAULTS) + " " +
                          args);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CliFaults : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path sample = corpus_dir() / "jet4/delTestV2000.mdb";
    if (!fs::exists(sample)) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    fs::create_directory(dir_.path() / "data");
    fs::create_directory(dir_.path() / "work");
    db_ = copy_into(sample, dir_.path() / "data", "Shop.mdb");
    original_ = read_bytes(db_);
  }
  std::string db() const { return shell_quote(db_.string()); }
  TempDir dir_;
  fs::path db_;
  std::vector<std::uint8_t> original_;
};

TEST_F(CliFaults, CheckWhoseReadsFailCouldNotReadAndFindsNoDamage) {
  const Result failing = cli("read:2:on:5", "check " + db());
  EXPECT_EQ(failing.status, 3) << failing.err;
  EXPECT_NE(failing.err.find("the disk or the network failed, and nothing was changed"), std::string::npos)
      << failing.err;
  EXPECT_NE(failing.err.find("Disk or network error."), std::string::npos) << failing.err;
  EXPECT_EQ(failing.out.find("damage"), std::string::npos) << failing.out;

  const Result once = cli("read:2:5", "check " + db());
  EXPECT_EQ(once.status, 0) << "a read that fails once is tried again: " << once.err;
  EXPECT_EQ(read_bytes(db_), original_);
}

TEST_F(CliFaults, CompactOnAFullDiskLeavesNothing) {
  const fs::path out = dir_.path() / "work" / "Out.mdb";
  const Result full = cli("write:1:on:28", "compact " + db() + " " + shell_quote(out.string()));
  EXPECT_EQ(full.status, 3) << full.err;
  EXPECT_NE(full.err.find("The disk is full."), std::string::npos) << full.err;
  EXPECT_TRUE(names_in(dir_.path() / "work").empty());
  EXPECT_EQ(read_bytes(db_), original_);
}

TEST_F(CliFaults, RepairWhoseReadsFailChangesNothing) {
  // From the probe's first read of the header on, and from the backup's on.
  for (const char* fault : {"read:1:on:5", "read:3:on:5"}) {
    SCOPED_TRACE(fault);
    const Result failing =
        cli(fault, "repair " + db() + " --work-folder " + shell_quote((dir_.path() / "work").string()));
    EXPECT_EQ(failing.status, 3) << failing.err;
    EXPECT_NE(failing.err.find("the database was not changed"), std::string::npos) << failing.err;
    EXPECT_EQ(read_bytes(db_), original_);
    EXPECT_EQ(names_in(dir_.path() / "data"), std::vector<std::string>{"Shop.mdb"});
    EXPECT_TRUE(names_in(dir_.path() / "work").empty());
  }
}

TEST_F(CliFaults, ACompactKilledMidwayLeavesWhatTheNextOneRemoves) {
  const fs::path out = dir_.path() / "work" / "Out.mdb";
  const std::string args = "compact " + db() + " " + shell_quote(out.string());
  cli("write:1:kill", args);
  ASSERT_EQ(names_in(dir_.path() / "work").size(), 1u) << "the killed compaction's file";
  EXPECT_FALSE(fs::exists(out));
  const Result next = cli("", args);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(names_in(dir_.path() / "work"), std::vector<std::string>{"Out.mdb"});
}

}  // namespace
