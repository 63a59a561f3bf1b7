/*
 * Redraws one percentage line in place, and only when standard error is a terminal, so redirected
 * output gets none of it. shown_ holds the percentage on screen and is negative while there is
 * none: show() uses it to skip repeats, wipe() to tell whether there is anything to clear.
 */
#include "app/cli/terminal_progress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mervane::cli {
namespace {

bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& err, std::string label)
    : err_(err), label_(std::move(label)), terminal_(stderr_is_terminal()) {}

TerminalProgress::~TerminalProgress() { wipe(); }

void TerminalProgress::show(std::uint64_t done, std::uint64_t total) {
  if (!terminal_) return;
  if (total == 0) {
    wipe();
    return;
  }
  // Capped at 100 when done exceeds total, which also keeps the figure within the three places
  // padded below. 1 of 3 gives 33, padded to " 33".
  const int percent = static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
  if (percent == shown_) return;
  shown_ = percent;
  std::string figure = std::to_string(percent);
  figure.insert(0, 3 - figure.size(), ' ');
  err_ << '\r' << label_ << ": " << figure << '%' << std::flush;
}

// The text after the label takes six places, ": ", three for the figure and "%", so seven blanks
// cover it.
void TerminalProgress::wipe() {
  if (shown_ < 0) return;
  // Blanks over the whole line, then back to its start.
  err_ << '\r' << std::string(label_.size() + 7, ' ') << '\r' << std::flush;
  shown_ = -1;
}

}  // namespace mervane::cli
