#include "app/cli/command_table.h"

#include <algorithm>
#include <ostream>

#include "core/failure.h"

namespace mervane::cli {
namespace {

std::vector<Command>& table() {
  static std::vector<Command> commands;
  return commands;
}

}  // namespace

const std::vector<Command>& commands() { return table(); }

CommandRegistration::CommandRegistration(std::string name, std::string usage, std::string summary, CommandFunction run) {
  auto& t = table();
  t.push_back({std::move(name), std::move(usage), std::move(summary), run});
  std::sort(t.begin(), t.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

int usage_error(const std::string& usage, std::ostream& err) {
  err << "usage: mervane-cli " << usage << '\n';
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
    // A database encrypted under a password it was not given is refused.
    if (f.number() == errnum::kJetBadPassword) return kExitUnreadable;
  } catch (const std::exception& e) {
    err << "mervane-cli: " << e.what() << '\n';
  }
  return failure_status;
}

}  // namespace mervane::cli
