#pragma once
// The dispatcher table of mervane-cli. A command is one file that defines
// its run function and registers it, with its help, through a static
// CommandRegistration:
//
//   static int run_count(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
//   static const CommandRegistration registered{
//       "count", "count DB TABLE", "print the number of live rows of a table", run_count,
//       {.description = "...", .options = {...}, .examples = {...}}};
//
// The help is the one source of `mervane-cli COMMAND --help`, of the manual
// page and of doc/mervane-cli.md (manual.h), so that the three agree.
// The dispatcher answers -h and --help itself: a command's run function
// never sees them.
//
// Exit statuses (manual.cpp documents them for the user):
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace mervane::cli {

// Done, nothing lost; for check: the database is sound.
inline constexpr int kExitOk = 0;
// The database is damaged: check found damage; export, compact or repair
// finished but left out what it lists.
inline constexpr int kExitProblem = 1;
// Refused: no Jet database, not a regular file, no such table, encrypted,
// held by another program.
inline constexpr int kExitUnreadable = 2;
// Could not read or write: the disk or the network failed; nothing was
// changed.
inline constexpr int kExitIoFailure = 3;
// Bad usage.
inline constexpr int kExitUsage = 64;

using CommandFunction = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct OptionHelp {
  std::string flag;  // "--size SIZE"
  std::string text;
};

struct ExampleHelp {
  std::string command;  // the whole command line, starting "mervane-cli"
  std::string text;     // what it does
};

// Texts are plain sentences; a blank line separates paragraphs, and a
// paragraph whose lines start with "- " is a list. `code` in backticks is
// set in bold on the manual page and as code in Markdown.
struct CommandHelp {
  std::string description = {};
  std::vector<OptionHelp> options = {};
  std::vector<ExampleHelp> examples = {};
};

struct Command {
  std::string name;
  std::string usage;    // the synopsis after "mervane-cli "
  std::string summary;  // one line, lower case, no full stop
  CommandFunction run;
  CommandHelp help;
};

// The table, sorted by name.
const std::vector<Command>& commands();
// The command of that name, or null.
const Command* find_command(const std::string& name);

struct CommandRegistration {
  CommandRegistration(std::string name, std::string usage, std::string summary, CommandFunction run,
                      CommandHelp help = {});
};

// Prints "usage: mervane-cli <usage>" and a pointer to --help to err and
// returns kExitUsage.
int usage_error(const std::string& usage, std::ostream& err);
// Runs `body`, turning a Failure into a one-line reason on err and the
// given exit status (kExitProblem for damage, Failure 3049); an IoFailure
// (the disk or the network failed) into its own line and kExitIoFailure,
// whatever the command.
int run_guarded(std::ostream& err, int failure_status, const std::function<int()>& body);

}  // namespace mervane::cli
