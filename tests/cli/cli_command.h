// Runs a mervane-cli command line as the shell does and keeps what it says:
// its exit status, standard output and standard error apart.
#pragma once

#include <string>
#include <vector>

#include "tests/jet/jet_test_support.h"

namespace jet_test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// REQUIRES: command_line is a whole shell command (quoted by the caller);
// its standard error goes to a file of its own.
inline CliResult run_command_line(const std::string& command_line) {
  TempDir dir;
  const fs::path err_file = dir.path() / "stderr";
  CliResult r;
  r.out = run(command_line + " 2>" + shell_quote(err_file.string()), &r.status);
  const std::vector<std::uint8_t> err = read_bytes(err_file);
  r.err.assign(err.begin(), err.end());
  return r;
}

}  // namespace jet_test
