// mervane-cli COMMAND ARGS...: dispatches to the command table. The
// dispatcher answers the help and version requests itself, for the program
// and for every command, so that no command can forget them.
#include <algorithm>
#include <iostream>
#include <optional>

#include "app/cli/arguments.h"
#include "app/cli/command_table.h"
#include "app/cli/manual.h"
#include "app/cli/password_input.h"
#ifdef MERVANE_CLI_HANDS_OVER_REPAIR
#include "app/cli/repair_handover.h"
#endif
#include "jet/format/cryptography.h"
#ifdef MERVANE_HAVE_LIBCRYPTO
#include "jet/crypto/libcrypto_cryptography.h"
#endif

namespace {

using namespace mervane::cli;

bool is_help(const std::string& arg) { return arg == "-h" || arg == "--help"; }

// A command's arguments ask for its help when one of them, before a "--"
// that ends the options, is -h or --help.
bool asks_for_help(const std::vector<std::string>& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::any_of(args.begin(), end, is_help);
}

int run(const std::vector<std::string>& args, char** argv) {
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
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (asks_for_help(rest)) {
    print_command_help(*command, std::cout);
    return kExitOk;
  }
#ifdef MERVANE_CLI_HANDS_OVER_REPAIR
  // Before anything of the command line is read: the repair's program
  // reads it all again.
  if (command->name == "repair") return hand_over_repair(argv, std::cerr);
#else
  (void)argv;
#endif
  // Every command that opens a database takes the password of an
  // encrypted one the same way; the commands never see the option.
  std::optional<std::string> password_file;
  if (!take_password_file(rest, password_file)) return usage_error(command->usage + " [--password-file FILE]", std::cerr);
  std::optional<mervane::jet::Secret> password;
  if (password_file) {
    std::string why;
    password = read_password_file(*password_file, why);
    if (!password) {
      std::cerr << "mervane-cli: could not read the password file '" << *password_file << "': " << why
                << ". Nothing was changed.\n";
      return kExitUnreadable;
    }
  }
  const mervane::jet::PasswordScope scope(command_line_password_source(std::move(password)));
  return command->run(rest, std::cout, std::cerr);
}

// Encrypted ACE databases are decrypted with libcrypto where the build has
// it, loaded when the first one is opened; without it, or where it cannot
// be loaded, they are refused with that reason.
void install_cryptography() {
#ifdef MERVANE_HAVE_LIBCRYPTO
  mervane::jet::install_cryptography_loader(mervane::jet::libcrypto_cryptography);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  use_binary_standard_streams();
  install_cryptography();
  const int status = run(utf8_arguments(argc, argv), argv);
  std::cout.flush();
  return status;
}
