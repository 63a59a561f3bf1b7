// The read commands of mervane-cli run as a user runs them: tables, count,
// export, info and check, with their exit statuses (0 fine, 1 damaged,
// 2 unreadable or no database, 64 bad usage) and one-line reasons on stderr;
// and every command, compact and repair too, on a FIFO named like a database.
#include <poll.h>
#include <pty.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jet/format/format.h"
#include "tests/cli/cli_command.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace jet_test;

using Result = CliResult;

Result cli(const std::string& args) {
  // A command that hangs ends after 20 s with status 124 instead of holding up the suite.
  return run_command_line("timeout 20 " + shell_quote(MERVANE_CLI) + " " + args);
}

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class CliOnCorpus : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(corpus_dir() / "jet4/testV2000.mdb")) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  }
  std::string file(const std::string& name) { return shell_quote((corpus_dir() / name).string()); }
};

TEST_F(CliOnCorpus, TablesListsOneNameALineLikeMdbTables) {
  if (!have_tool("mdb-tables")) GTEST_SKIP() << "mdbtools is not installed";
  for (const char* name : {"jet3/testV1997.mdb", "jet4/testV2000.mdb"}) {
    const Result user = cli("tables " + file(name));
    EXPECT_EQ(user.status, 0);
    EXPECT_EQ(user.out, run("mdb-tables -1 " + file(name)));
    const Result all = cli("tables --system " + file(name));
    EXPECT_EQ(all.status, 0);
    EXPECT_GT(line_count(all.out), line_count(user.out));
    EXPECT_NE(all.out.find("MSysObjects\n"), std::string::npos);
  }
}

TEST_F(CliOnCorpus, CountAndExportAgreeOnTheRows) {
  const Result count = cli("count " + file("jet4/compIndexTestV2000.mdb") + " Table1");
  ASSERT_EQ(count.status, 0) << count.err;
  const Result csv = cli("export " + file("jet4/compIndexTestV2000.mdb") + " Table1");
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = parse_csv(csv.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::to_string(rows.size() - 1) + "\n", count.out);
  if (have_tool("mdb-count")) {
    EXPECT_EQ(count.out, run("mdb-count " + file("jet4/compIndexTestV2000.mdb") + " Table1"));
  }
  // Table names are matched without regard to case, as the engine does.
  EXPECT_EQ(cli("count " + file("jet4/compIndexTestV2000.mdb") + " TABLE1").out, count.out);
}

TEST_F(CliOnCorpus, ExportQuotesTextAndDatesAndLeavesNumbersBare) {
  const Result csv = cli("export " + file("jet4/testV2000.mdb") + " Table1");
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::string header = csv.out.substr(0, csv.out.find('\n'));
  EXPECT_EQ(header, "A,B,C,D,E,F,G,H,I");
  EXPECT_NE(csv.out.find("\"abcdefg\",\"hijklmnop\",2,222,333333333,444.555,\"1974-09-21 00:00:00\",3.5000,1\n"),
            std::string::npos)
      << csv.out;
}

TEST_F(CliOnCorpus, InfoDescribesFormatPagesTablesAndReclaimableSpace) {
  const Result info = cli("info " + file("jet3/testV1997.mdb"));
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* expected : {"format: Jet 3", "page size: 2048", "pages: 58", "table Table1: ", "pages a compaction frees: "})
    EXPECT_NE(info.out.find(expected), std::string::npos) << expected << "\n" << info.out;
}

TEST_F(CliOnCorpus, CheckExitsZeroOnSoundFilesOneOnDamageAndTwoOnForeignFiles) {
  const Result sound = cli("check " + file("jet4/testV2000.mdb"));
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  EXPECT_NE(sound.out.find("sound"), std::string::npos);
  EXPECT_TRUE(sound.err.empty());

  TempDir dir;
  std::vector<std::uint8_t> bytes = read_bytes(corpus_dir() / "jet4/testV2000.mdb");
  std::fill(bytes.begin() + 2 * mervane::jet::kJet4PageSize, bytes.begin() + 3 * mervane::jet::kJet4PageSize, 0);
  write_bytes(dir.path() / "damaged.mdb", bytes);
  const Result damaged = cli("check " + shell_quote((dir.path() / "damaged.mdb").string()));
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("damage: "), std::string::npos);
  // The catalog's definition is rebuilt, nothing is lost: one line says
  // the file is damaged.
  EXPECT_NE(damaged.out.find("the catalog's definition (page 2) cannot be read"), std::string::npos) << damaged.out;
  EXPECT_EQ(line_count(damaged.err), 1u) << damaged.err;

  const std::string text = "id,name\n1,apple\n";
  write_bytes(dir.path() / "list.mdb", std::vector<std::uint8_t>(text.begin(), text.end()));
  const Result foreign = cli("check " + shell_quote((dir.path() / "list.mdb").string()));
  EXPECT_EQ(foreign.status, 2);
  EXPECT_EQ(line_count(foreign.err), 1u);
  EXPECT_NE(foreign.err.find("Unrecognized database format"), std::string::npos) << foreign.err;
  const Result missing = cli("check " + shell_quote((dir.path() / "none.mdb").string()));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("Could not find"), std::string::npos) << missing.err;
}

// ACE files read as Jet files do; one encrypted under a password (its
// header names a key, its pages are noise) is refused by every command with
// a line that says so, and is left as it was.
TEST_F(CliOnCorpus, ReadsAceFilesAndRefusesAnEncryptedOne) {
  if (!fs::exists(corpus_dir() / "ace/testV2010.accdb")) GTEST_SKIP() << "the corpus has no ace/ folder";
  const Result sound = cli("check " + file("ace/testV2010.accdb"));
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  const Result count = cli("count " + file("ace/testV2010.accdb") + " Table1");
  EXPECT_EQ(count.out, "2\n") << count.err;
  const Result info = cli("info " + file("ace/testV2010.accdb"));
  EXPECT_NE(info.out.find("format: ACE 14 (Access 2010)\n"), std::string::npos) << info.out;

  TempDir dir;
  std::vector<std::uint8_t> bytes = read_bytes(corpus_dir() / "ace/testV2010.accdb");
  bytes[mervane::jet::header::kDatabaseKey] ^= 0x5A;  // a key, once the header is unmasked
  for (std::size_t i = mervane::jet::kJet4PageSize; i < bytes.size(); ++i) bytes[i] ^= static_cast<std::uint8_t>(i * 13);
  const fs::path encrypted = dir.path() / "locked.accdb";
  write_bytes(encrypted, bytes);
  for (const std::string command : {"check", "tables", "info"}) {
    const Result refused = cli(command + " " + shell_quote(encrypted.string()));
    EXPECT_EQ(refused.status, 2) << command;
    EXPECT_EQ(line_count(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("encrypted with a database password"), std::string::npos) << refused.err;
  }
  const Result compact = cli("compact " + shell_quote(encrypted.string()) + " " +
                             shell_quote((dir.path() / "out.accdb").string()));
  EXPECT_EQ(compact.status, 2) << compact.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out.accdb"));
  EXPECT_EQ(read_bytes(encrypted), bytes);
}

// A FIFO named like a database has no writer: a command that opened it the
// usual way would wait for ever. Every command refuses it at once (within
// the shell's timeout of 20 s, whose status 124 would show a hang).
struct FifoCase {
  const char* name;
  const char* command;  // %s: the FIFO; %w: a folder for what the command writes
  int status;
  const char* reason;
};

class CliOnAFifo : public testing::TestWithParam<FifoCase> {};

TEST_P(CliOnAFifo, RefusesAtOnce) {
  const FifoCase& c = GetParam();
  TempDir dir;
  const fs::path fifo = dir.path() / "X.mdb";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string command = c.command;
  command.replace(command.find("%s"), 2, shell_quote(fifo.string()));
  if (const std::size_t at = command.find("%w"); at != std::string::npos)
    command.replace(at, 2, shell_quote(dir.path().string()));
  const Result result = cli(command);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing but the FIFO";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliOnAFifo,
    testing::Values(FifoCase{"Check", "check %s", 2, "is not a regular file"},
                    FifoCase{"Info", "info %s", 2, "is not a regular file"},
                    FifoCase{"Tables", "tables %s", 2, "is not a regular file"},
                    FifoCase{"Count", "count %s T", 2, "is not a regular file"},
                    FifoCase{"Export", "export %s T", 2, "is not a regular file"},
                    FifoCase{"Compact", "compact %s %w/out.mdb", 2, "is not a regular file"},
                    FifoCase{"Repair", "repair %s --work-folder %w", 2, "is not a database file"}),
    [](const testing::TestParamInfo<FifoCase>& param) { return std::string(param.param.name); });

// build --access writes an ACE file of the Access release named, which
// info names; a release that made no ACE file, or one asked of a Jet 3
// file, is a usage error and writes nothing.
TEST(CliBuild, WritesAnAceFileOfTheReleaseNamed) {
  TempDir dir;
  const std::string db = (dir.path() / "sample.accdb").string();
  ASSERT_EQ(cli("build " + shell_quote(db) + " --size 300K --access 2016").status, 0);
  EXPECT_NE(cli("info " + shell_quote(db)).out.find("ACE 16 (Access 2016)"), std::string::npos);
  // Access 2013 writes header version 4, which the readers take for 2010's.
  const std::string v2013 = (dir.path() / "v2013.accdb").string();
  ASSERT_EQ(cli("build " + shell_quote(v2013) + " --size 300K --access 2013").status, 0);
  EXPECT_NE(cli("info " + shell_quote(v2013)).out.find("ACE 15 (Access 2013)"), std::string::npos);
  EXPECT_EQ(cli("check " + shell_quote(v2013)).status, 0);
  const std::string other = (dir.path() / "other.accdb").string();
  EXPECT_EQ(cli("build " + shell_quote(other) + " --size 300K --access 2003").status, 64);
  EXPECT_EQ(cli("build " + shell_quote(other) + " --size 300K --jet3 --access 2010").status, 64);
  EXPECT_FALSE(fs::exists(other));
}

TEST(CliUsage, BadUsageAndUnknownTablesGiveOneLineReasons) {
  EXPECT_EQ(cli("").status, 64);
  EXPECT_EQ(cli("frobnicate x").status, 64);
  EXPECT_EQ(cli("count only-one-argument").status, 64);
  if (!fs::exists(corpus_dir() / "jet4/empty.mdb")) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  const Result unknown = cli("export " + shell_quote((corpus_dir() / "jet4/empty.mdb").string()) + " NoSuchTable");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no table named 'NoSuchTable'"), std::string::npos) << unknown.err;
}

}  // namespace

namespace {

// The command-line companion runs where no window system is: it loads no
// widget or GUI library at all.
TEST(CliLinkage, LoadsNoWidgetOrGuiLibrary) {
  if (!jet_test::have_tool("ldd")) GTEST_SKIP() << "ldd is not installed";
  const std::string libraries = jet_test::run("ldd " + jet_test::shell_quote(MERVANE_CLI));
  EXPECT_EQ(libraries.find("Widgets"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("Qt6Gui"), std::string::npos) << libraries;
}

}  // namespace

namespace {

// deleted on a bloated sample: the list, the CSV files and the copy, the
// source unchanged; a second export into the same folder is refused and
// writes nothing.
TEST(CliDeleted, ListsExportsAndCopiesTheDeletedRowsAndLeavesTheSource) {
  TempDir dir;
  const std::string db = (dir.path() / "bloated.mdb").string();
  ASSERT_EQ(cli("build " + shell_quote(db) + " --size 300K --bloat").status, 0);
  const std::vector<std::uint8_t> before = read_bytes(db);
  const fs::path out = dir.path() / "out";
  const std::string copy = (dir.path() / "copy.mdb").string();

  const Result r = cli("deleted " + shell_quote(db) + " --export " + shell_quote(out.string()) + " --into " +
                       shell_quote(copy));

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("dropped table \""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tables can be read whole\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_bytes(db), before) << "the source is only read";
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++files;
    const std::string name = entry.path().stem().string();
    ASSERT_TRUE(name.ends_with("_Recovered")) << name;
    if (!have_tool("mdb-count")) continue;
    const std::vector<std::uint8_t> csv = read_bytes(entry.path());
    const auto rows = std::count(csv.begin(), csv.end(), '\n') - 1;
    EXPECT_EQ(run("mdb-count " + shell_quote(copy) + " " + shell_quote(name)), std::to_string(rows) + "\n") << name;
  }
  EXPECT_GT(files, 0u);

  const Result again = cli("deleted " + shell_quote(db) + " --export " + shell_quote(out.string()));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("is there already; nothing was exported"), std::string::npos) << again.err;
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())), files);
}

// An encrypted database (Access's own, agile AES under "password") takes
// its password from --password-file in every command, repair included;
// without it (standard input no terminal), with a wrong one, or with a
// password file that cannot be read, each command exits 2 and leaves the
// database as it was, with a line that says what to do.
TEST(CliEncrypted, EveryCommandTakesThePasswordFileAndRefusesWithoutIt) {
  TempDir dir;
  const fs::path fixture = fs::path(MERVANE_SOURCE_DIR) / "tests/jet/data/encrypted/access-agile.accdb";
  const fs::path db = copy_into(fixture, dir.path(), "shop.accdb");
  fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir.path() / "work");
  const std::vector<std::uint8_t> original = read_bytes(db);
  const std::string right = shell_quote((dir.path() / "right").string());
  const std::string wrong = shell_quote((dir.path() / "wrong").string());
  write_bytes(dir.path() / "right", {'p', 'a', 's', 's', 'w', 'o', 'r', 'd', '\r', '\n', 'x'});
  write_bytes(dir.path() / "wrong", {'P', 'a', 's', 's', 'w', 'o', 'r', 'd'});
  const std::string file = shell_quote(db.string());
  const std::string out = shell_quote((dir.path() / "out.accdb").string());
  const std::string work = " --work-folder " + shell_quote((dir.path() / "work").string());
  struct Case {
    std::string password;  // the option and its value, or nothing
    const char* says;
  };
  const Case refusals[] = {
      {"", "Give it with --password-file FILE"},
      {" --password-file " + wrong, "not its password"},
      {" --password-file " + shell_quote((dir.path() / "none").string()), "could not read the password file"},
  };
  for (const std::string& command : std::vector<std::string>{"info " + file, "check " + file, "count " + file + " Table1",
                                    "compact " + file + " " + out, "repair " + file + work}) {
    for (const Case& c : refusals) {
      const Result refused = cli(command + c.password + " < /dev/null");
      EXPECT_EQ(refused.status, 2) << command << c.password << '\n' << refused.err;
      EXPECT_NE(refused.err.find(c.says), std::string::npos) << command << '\n' << refused.err;
      EXPECT_EQ(refused.err.find("assword'"), std::string::npos) << "the password was shown: " << refused.err;
    }
    EXPECT_EQ(read_bytes(db), original) << command;
    EXPECT_FALSE(fs::exists(dir.path() / "out.accdb")) << command;
    EXPECT_TRUE(fs::is_empty(dir.path() / "work")) << command;
  }
  const Result count = cli("count " + file + " Table1 --password-file " + right);
  EXPECT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(count.out, "3\n");
  const Result info = cli("info --password-file " + right + " " + file);
  EXPECT_NE(info.out.find("encrypted: yes, Office agile encryption (AES-256, SHA512)\n"), std::string::npos)
      << info.out << info.err;
  const Result repaired = cli("repair " + file + work + " --password-file " + right);
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  const Result check = cli("check --password-file " + right + " " + file);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_LT(fs::file_size(db), original.size());
  EXPECT_EQ(cli("count " + file + " Table1 --password-file " + right).out, "3\n");
  EXPECT_EQ(cli("check " + file + " --password-file").status, 64);
}

// Run on a terminal without --password-file, a command asks for the
// password there and reads it without echo: the terminal shows the prompt
// and the answer, never the password typed.
TEST(CliEncrypted, AsksOnATerminalWithoutEcho) {
  TempDir dir;
  const fs::path db =
      copy_into(fs::path(MERVANE_SOURCE_DIR) / "tests/jet/data/encrypted/access-agile.accdb", dir.path(), "shop.accdb");
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0) << "no pseudo-terminal";
  if (child == 0) {
    ::execl(MERVANE_CLI, MERVANE_CLI, "count", db.c_str(), "Table1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  bool answered = false;
  char buffer[256];
  // A command that hangs (waiting on input it lost) ends the loop after 20 s.
  pollfd wait_for{terminal, POLLIN, 0};
  for (ssize_t got; ::poll(&wait_for, 1, 20000) > 0 && (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(got));
    // The password goes in only once the prompt shows, when echo is off.
    if (!answered && shown.find("Password for ") != std::string::npos && shown.find(": ") != std::string::npos) {
      const char typed[] = "password\n";
      ASSERT_EQ(::write(terminal, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
      answered = true;
    }
  }
  ::close(terminal);
  ::kill(child, SIGKILL);  // gone already, unless it hung
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_TRUE(answered) << shown;
  EXPECT_NE(shown.find("Password for " + db.string() + ": "), std::string::npos) << shown;
  EXPECT_NE(shown.find("3\r\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("password"), std::string::npos) << "the password was echoed: " << shown;
}

}  // namespace
