// mervane-cli as users of Unix tools expect it: help on stdout with exit 0
// for the program and every command, --version, unknown commands named,
// and one manual: doc/mervane-cli.md is what the program makes of its help.
// And export on a damaged table: every readable row, the rest listed.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "jet/read/database_file.h"
#include "tests/cli/cli_command.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace jet_test;

using Result = CliResult;

Result cli(const std::string& args) {
  return run_command_line("timeout 60 " + shell_quote(MERVANE_CLI) + " " + args);
}

std::vector<std::string> command_names() {
  const Result help = cli("--help");
  std::vector<std::string> names;
  std::istringstream lines(help.out.substr(help.out.find("\ncommands:\n") + 11));
  for (std::string line; std::getline(lines, line) && line.starts_with("  ");)
    names.push_back(line.substr(2, line.find(' ', 2) - 2));
  return names;
}

TEST(CliHelp, TheProgramAndEveryCommandAnswerHelpOnStandardOutputWithExitZero) {
  for (const char* flag : {"--help", "-h"}) {
    const Result program = cli(flag);
    EXPECT_EQ(program.status, 0) << flag;
    EXPECT_TRUE(program.out.starts_with("usage: mervane-cli COMMAND")) << program.out;
    EXPECT_NE(program.out.find("exit statuses:"), std::string::npos);
    EXPECT_TRUE(program.err.empty()) << program.err;
  }
  const std::vector<std::string> names = command_names();
  const std::set<std::string> expected{"build", "check", "compact", "count", "export", "info", "repair", "tables"};
  for (const std::string& name : expected)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not listed";
  for (const std::string& name : names) {
    for (const std::string& asking : {name + " --help", name + " -h", name + " some.mdb --help"}) {
      const Result help = cli(asking);
      EXPECT_EQ(help.status, 0) << asking << "\n" << help.err;
      EXPECT_TRUE(help.out.starts_with("usage: mervane-cli " + name)) << asking << "\n" << help.out;
      EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << asking;
      EXPECT_TRUE(help.err.empty()) << asking << "\n" << help.err;
    }
  }
}

TEST(CliHelp, VersionUnknownCommandsAndBadUsage) {
  const Result version = cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("mervane-cli ")) << version.out;

  const Result unknown = cli("frobnicate x.mdb");
  EXPECT_EQ(unknown.status, 64);
  EXPECT_TRUE(unknown.out.empty());
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos) << unknown.err;
  const Result option = cli("--frobnicate");
  EXPECT_EQ(option.status, 64);
  EXPECT_NE(option.err.find("unknown option '--frobnicate'"), std::string::npos) << option.err;
  const Result nothing = cli("");
  EXPECT_EQ(nothing.status, 64);
  EXPECT_NE(nothing.err.find("usage: mervane-cli"), std::string::npos);

  // After "--" a "--help" is an argument like any other: here a table name.
  const Result table = cli("count no-such.mdb -- --help");
  EXPECT_EQ(table.status, 64) << table.out;
}

// The committed manual is the program's own: edit the help in app/cli, then
// copy `mervane-cli --manual=markdown` into doc/mervane-cli.md.
TEST(CliHelp, TheDocumentationIsWhatTheProgramMakesOfItsHelp) {
  const Result markdown = cli("--manual=markdown");
  ASSERT_EQ(markdown.status, 0);
  const std::vector<std::uint8_t> doc = read_bytes(fs::path(MERVANE_SOURCE_DIR) / "doc/mervane-cli.md");
  EXPECT_TRUE(markdown.out == std::string(doc.begin(), doc.end()))
      << "doc/mervane-cli.md differs from `mervane-cli --manual=markdown`; copy the program's output there";
  const Result page = cli("--manual=man");
  ASSERT_EQ(page.status, 0);
  for (const std::string& name : command_names())
    EXPECT_NE(page.out.find(".SS " + name + "\n"), std::string::npos) << name << " is not in the manual page";
  EXPECT_NE(page.out.find(".SH \"EXIT STATUS\""), std::string::npos);
}

// One data page of a table spoilt: export writes the rows of every other
// page, names what it lost on standard error and exits 1, as a repair keeps
// the same rows.
TEST(CliExport, ADamagedTableGivesEveryReadableRowAndListsTheRest) {
  TempDir dir;
  const fs::path db = dir.path() / "sample.mdb";
  ASSERT_EQ(cli("build " + shell_quote(db.string()) + " --size 400K --seed 7").status, 0);
  std::string table;
  std::map<std::uint32_t, int> rows_by_page;
  {
    mervane::jet::DatabaseFile file(db.string());
    for (const mervane::jet::CatalogEntry& entry : file.tables(false)) {
      const mervane::jet::TableDef def = file.load_table(entry.name);
      std::map<std::uint32_t, int> rows;
      file.for_each_row(def, [&](const mervane::jet::RowView& row) {
        ++rows[row.location.page];
        return true;
      });
      if (rows.size() >= 3) {
        table = entry.name;
        rows_by_page = rows;
        break;
      }
    }
  }
  ASSERT_FALSE(table.empty()) << "the sample has no table of three pages";
  int total = 0;
  for (const auto& [page, rows] : rows_by_page) total += rows;
  const auto spoilt = std::next(rows_by_page.begin());
  std::vector<std::uint8_t> bytes = read_bytes(db);
  const std::size_t page_size = 4096;
  // The row count and offset table garbled: the page's rows cannot be placed.
  std::fill(bytes.begin() + spoilt->first * page_size + 12, bytes.begin() + spoilt->first * page_size + 64, 0xEE);
  write_bytes(db, bytes);

  const Result csv = cli("export " + shell_quote(db.string()) + " " + shell_quote(table));
  EXPECT_EQ(csv.status, 1) << csv.err;
  EXPECT_EQ(static_cast<int>(parse_csv(csv.out).size()) - 1, total - spoilt->second) << csv.err;
  EXPECT_NE(csv.err.find("lost: table " + table + ": "), std::string::npos) << csv.err;
  EXPECT_NE(csv.err.find("is damaged; every row that could be read was written"), std::string::npos) << csv.err;
}

}  // namespace
