// mervane-cli COMMAND ARGS...: dispatches to the command table.
#include <iostream>

#include "app/cli/arguments.h"
#include "app/cli/command_table.h"

int main(int argc, char** argv) {
  using namespace mervane::cli;
  // Must come before the first output; from here on the C++ streams buffer apart from stdio.
  std::ios::sync_with_stdio(false);
  use_binary_standard_streams();
  const std::vector<std::string> args = utf8_arguments(argc, argv);
  if (!args.empty()) {
    for (const Command& c : commands())
      if (c.name == args.front()) {
        const int status = c.run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
        // Sends out what is still buffered before the status is returned.
        std::cout.flush();
        return status;
      }
  }
  std::cerr << "usage: mervane-cli COMMAND ARGS...\ncommands:\n";
  for (const Command& c : commands()) std::cerr << "  " << c.usage << "\n      " << c.summary << '\n';
  // The list goes to standard error in each case. Only --help counts as success; no command and an
  // unknown one both give kExitUsage.
  return args.empty() || args.front() == "--help" ? (args.empty() ? kExitUsage : kExitOk) : kExitUsage;
}
