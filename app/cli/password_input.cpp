#include "app/cli/password_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace mervane::cli {
namespace {

// A first line longer than this is no password.
constexpr std::size_t kLongestLine = 64 * 1024;

bool input_is_a_terminal() {
#ifdef _WIN32
  return ::_isatty(::_fileno(stdin)) != 0;
#else
  return ::isatty(STDIN_FILENO) != 0;
#endif
}

// Turns the terminal's echo off while it lives, and back on after.
class EchoOff {
 public:
  EchoOff() {
#ifdef _WIN32
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    if (::GetConsoleMode(input_, &mode_)) {
      restore_ = ::SetConsoleMode(input_, mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
#else
    if (::tcgetattr(STDIN_FILENO, &mode_) == 0) {
      termios quiet = mode_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      restore_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  ~EchoOff() {
    if (!restore_) return;
#ifdef _WIN32
    ::SetConsoleMode(input_, mode_);
#else
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool restore_ = false;
#ifdef _WIN32
  HANDLE input_ = nullptr;
  DWORD mode_ = 0;
#else
  termios mode_{};
#endif
};

// One line from `in`, its line end dropped; false at the end of the input
// before any character, or past kLongestLine.
bool read_first_line(std::FILE* in, jet::Secret& out) {
  std::string line;
  line.reserve(256);
  bool any = false;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (line.size() == kLongestLine) {
      jet::wipe(line);
      return false;
    }
    if (line.size() == line.capacity()) {
      // Grown by hand, so that no copy of the line is left behind freed.
      std::string larger;
      larger.reserve(line.capacity() * 2);
      larger.assign(line);
      jet::wipe(line);
      line.swap(larger);
    }
    line.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  out = jet::Secret(std::move(line));
  return true;
}

// Echo goes off before the prompt shows, so that nothing typed once it
// shows is echoed or flushed.
std::optional<jet::Secret> prompt(const std::string& path) {
  jet::Secret password;
  bool read = false;
  {
    EchoOff quiet;
    std::cerr << "Password for " << path << ": " << std::flush;
    read = read_first_line(stdin, password);
  }
#ifdef _WIN32
  std::cerr << '\n';
#endif
  if (!read) return std::nullopt;
  return password;
}

}  // namespace

bool take_password_file(std::vector<std::string>& args, std::optional<std::string>& file) {
  const auto end = std::find(args.begin(), args.end(), "--");
  auto at = std::find(args.begin(), end, "--password-file");
  if (at == end) return true;
  if (at + 1 == end || file) return false;
  file = *(at + 1);
  args.erase(at, at + 2);
  std::vector<std::string>::iterator rest_end = std::find(args.begin(), args.end(), "--");
  return std::find(args.begin(), rest_end, "--password-file") == rest_end;
}

std::optional<jet::Secret> read_password_file(const std::string& file, std::string& error) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) {
    error = std::strerror(errno != 0 ? errno : ENOENT);
    return std::nullopt;
  }
  std::setvbuf(in.get(), nullptr, _IONBF, 0);  // no buffer of stdio's holds the password on
  jet::Secret password;
  if (!read_first_line(in.get(), password)) {
    error = std::ferror(in.get()) ? std::strerror(errno) : "it holds no password on its first line";
    return std::nullopt;
  }
  return password;
}

jet::PasswordSource command_line_password_source(std::optional<jet::Secret> from_file) {
  jet::PasswordSource source;
  if (from_file) {
    auto kept = std::make_shared<jet::Secret>(std::move(*from_file));
    source.ask = [kept](const std::string&) -> std::optional<jet::Secret> {
      return jet::Secret(std::string(kept->text()));
    };
    source.how_to_give = "Give it with --password-file FILE.";
    return source;
  }
  source.how_to_give =
      "Give it with --password-file FILE (the password on the file's first line), or run the command on a "
      "terminal to be asked for it.";
  if (input_is_a_terminal()) source.ask = prompt;
  return source;
}

}  // namespace mervane::cli
