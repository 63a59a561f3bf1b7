#pragma once
// The command line and the standard streams as the commands expect them on
// every system: arguments in UTF-8, output exactly the bytes written.
#include <string>
#include <vector>

namespace mervane::cli {

// The arguments after the program's name, in UTF-8. POSIX hands them over
// as they are; Windows gives main() the ANSI code page's rendering, which
// loses every character outside it, so there they are read again as UTF-16.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Stops Windows from turning each "\n" written to standard output or error
// into "\r\n", so that a pipeline gets the bytes it gets on POSIX.
void use_binary_standard_streams();

}  // namespace mervane::cli
