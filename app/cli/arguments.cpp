/*
 * The platform is chosen at compile time: Windows splits the process's whole command line again
 * and sets both output streams to binary mode, while elsewhere argv is copied and the stream call
 * does nothing.
 */
#include "app/cli/arguments.h"

#ifdef _WIN32
// windows.h first: shellapi.h builds on its types.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "jet/os/windows/wide_text.h"
#endif

namespace mervane::cli {

#ifdef _WIN32

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // Falls back to argv as main() got it when Windows cannot split the line; argc must be at least
  // 1 for this range.
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(jet::os::utf8_from_wide(wide[i]));
  ::LocalFree(wide);
  return args;
}

void use_binary_standard_streams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

#else

std::vector<std::string> utf8_arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void use_binary_standard_streams() {}

#endif

}  // namespace mervane::cli
