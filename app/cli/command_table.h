#pragma once
// The dispatcher table of mervane-cli. A command is one file that defines
// its run function and registers it with a static CommandRegistration:
//
//   static int run_count(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
//   static const CommandRegistration registered{"count", "count DB TABLE", "number of live rows", run_count};
//
// Exit statuses: 0 success; 1 the command ran and found a problem (check:
// damage); 2 the file is no Jet database or cannot be opened; 3 a read or
// write failed (the disk or the network: nothing was changed); 64 bad usage.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace mervane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUnreadable = 2;
inline constexpr int kExitIoFailure = 3;
inline constexpr int kExitUsage = 64;

using CommandFunction = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct Command {
  std::string name;
  std::string usage;
  std::string summary;
  CommandFunction run;
};

// The table, sorted by name.
const std::vector<Command>& commands();

struct CommandRegistration {
  CommandRegistration(std::string name, std::string usage, std::string summary, CommandFunction run);
};

// Prints "usage: mervane-cli <usage>" to err and returns kExitUsage.
int usage_error(const std::string& usage, std::ostream& err);
// Runs `body`, turning a Failure into a one-line reason on err and the
// given exit status; an IoFailure (the disk or the network failed) into
// its own line and kExitIoFailure, whatever the command.
int run_guarded(std::ostream& err, int failure_status, const std::function<int()>& body);

}  // namespace mervane::cli
