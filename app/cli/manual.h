#pragma once
// mervane-cli's help in its three forms, all made from the command table
// (command_table.h) and the program's own sections (manual.cpp):
//   - the text `--help` prints, for the program and for each command;
//   - doc/mervane-cli.md (Markdown);
//   - the manual page mervane-cli.1 (roff, man(7) macros).
// The build writes the page and a test compares the committed Markdown, so
// that none of them can drift from the others.
#include <iosfwd>
#include <string>

#include "app/cli/command_table.h"

namespace mervane::cli {

// `mervane-cli --help`: usage, the commands, the options, the exit statuses.
void print_program_help(std::ostream& out);
// `mervane-cli COMMAND --help`.
void print_command_help(const Command& command, std::ostream& out);
// `mervane-cli --version`.
void print_version(std::ostream& out);

std::string manual_markdown();
std::string manual_page();

}  // namespace mervane::cli
