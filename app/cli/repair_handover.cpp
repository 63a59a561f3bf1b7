#include "app/cli/repair_handover.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/command_table.h"
#include "app/cli/repair_help.h"

namespace mervane::cli {
namespace {

namespace fs = std::filesystem;

// Beside this program (a build, or a program unpacked anywhere), or where
// an installation keeps the programs it runs itself.
std::vector<fs::path> repair_program_places() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::string name = self.filename().string() + "-repair";
  return {self.parent_path() / name, self.parent_path().parent_path() / "libexec" / "mervane" / name};
}

// Never run: main() hands the command line over before a command runs.
int not_handed_over(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
  err << "mervane-cli: internal error: the repair was not handed over to its program\n";
  return kExitUnreadable;
}

const CommandRegistration registered{"repair", kRepairUsage, kRepairSummary, not_handed_over, repair_help()};

}  // namespace

int hand_over_repair(char** argv, std::ostream& err) {
  const std::vector<fs::path> places = repair_program_places();
  std::cout.flush();
  int why = ENOENT;
  fs::path tried = places.empty() ? fs::path("mervane-cli-repair") : places.front();
  for (const fs::path& program : places) {
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (char** arg = argv + 1; *arg != nullptr; ++arg) arguments.push_back(*arg);
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    if (errno != ENOENT) {
      why = errno;
      tried = program;
      break;
    }
  }
  err << "mervane-cli: the repair's program (" << tried.string() << ") could not be started: " << std::strerror(why) << ". Nothing was changed.\n";
  return kExitUnreadable;
}

}  // namespace mervane::cli
