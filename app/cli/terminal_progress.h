#pragma once
// A one-line progress indicator on standard error, for a person watching a
// long command: "mervane-cli repair:  42%", rewritten in place as the
// percentage moves and wiped when the work ends. When standard error is no
// terminal (a pipe, a file, a script reading it) nothing is written at all,
// so that what a program reads there stays the command's messages alone.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace mervane::cli {

class TerminalProgress {
 public:
  // `label` opens the line ("mervane-cli compact").
  TerminalProgress(std::ostream& err, std::string label);
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // `done` of `total`; a total of 0 wipes the line.
  void show(std::uint64_t done, std::uint64_t total);
  // Wipes the line, so that a message can take its place.
  void wipe();

 private:
  std::ostream& err_;
  std::string label_;
  bool terminal_;
  int shown_ = -1;  // the percentage on the line; -1: no line
};

}  // namespace mervane::cli
