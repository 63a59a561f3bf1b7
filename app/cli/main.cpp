// mervane-cli COMMAND ARGS...: dispatches to the command table. The
// dispatcher answers the help and version requests itself, for the program
// and for every command, so that no command can forget them.
#include <algorithm>
#include <iostream>

#include "app/cli/arguments.h"
#include "app/cli/command_table.h"
#include "app/cli/manual.h"

namespace {

using namespace mervane::cli;

bool is_help(const std::string& arg) { return arg == "-h" || arg == "--help"; }

// A command's arguments ask for its help when one of them, before a "--"
// that ends the options, is -h or --help.
bool asks_for_help(const std::vector<std::string>& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, is_help);
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << "usage: mervane-cli COMMAND [ARGS...]\nTry 'mervane-cli --help' for more information.\n";
    return kExitUsage;
  }
  const std::string& first = args.front();
  if (is_help(first)) {
    print_program_help(std::cout);
    return kExitOk;
  }
  if (first == "--version") {
    print_version(std::cout);
    return kExitOk;
  }
  // For the build: the manual page and doc/mervane-cli.md come from here.
  if (first == "--manual=man" || first == "--manual=markdown") {
    std::cout << (first == "--manual=man" ? manual_page() : manual_markdown());
    return kExitOk;
  }
  const Command* command = find_command(first);
  if (command == nullptr) {
    std::cerr << "mervane-cli: " << (first.starts_with("-") ? "unknown option '" : "unknown command '") << first
              << "'\nTry 'mervane-cli --help' for the list of commands.\n";
    return kExitUsage;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (asks_for_help(rest)) {
    print_command_help(*command, std::cout);
    return kExitOk;
  }
  return command->run(rest, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  use_binary_standard_streams();
  const int status = run(utf8_arguments(argc, argv));
  std::cout.flush();
  return status;
}
