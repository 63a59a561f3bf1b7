#include "app/cli/command_table.h"

#include <algorithm>
#include <ostream>

#include "core/failure.h"

namespace mervane::cli {
namespace {

std::vector<Command>& table() {
  // Built on first use, so a registration in another source file finds it ready whichever static
  // is constructed first.
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

const std::vector<Command>& commands() { return table(); }

const Command* find_command(const std::string& name) {
  for (const Command& c : table())
    if (c.name == name) return &c;
  return nullptr;
}

CommandRegistration::CommandRegistration(std::string name, std::string usage, std::string summary, CommandFunction run,
                                         CommandHelp help) {
  auto& t = table();
  t.push_back({std::move(name), std::move(usage), std::move(summary), run, std::move(help)});
  std::sort(t.begin(), t.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

int usage_error(const std::string& usage, std::ostream& err) {
  const std::string command = usage.substr(0, usage.find(' '));
  err << "usage: mervane-cli " << usage << "\n"
      << "Try 'mervane-cli " << command << " --help' for more information.\n";
  return kExitUsage;
}

int run_guarded(std::ostream& err, int failure_status, const std::function<int()>& body) {
  try {
    return body();
  } catch (const IoFailure& f) {
    err << "mervane-cli: could not read or write: the disk or the network failed, and nothing was changed. "
        << f.description() << " (error " << f.number() << ")\n";
    return kExitIoFailure;
  } catch (const Failure& f) {
    err << "mervane-cli: " << f.description() << " (error " << f.number() << ")\n";
    // Damage that stopped a command is told as damage, whatever else the
    // command would have refused for.
    if (f.number() == errnum::kJetCorrupt) return kExitProblem;
    // A database encrypted under a password it was not given is refused.
    if (f.number() == errnum::kJetBadPassword) return kExitUnreadable;
  } catch (const std::exception& e) {
    err << "mervane-cli: " << e.what() << '\n';
  }
  return failure_status;
}

}  // namespace mervane::cli
