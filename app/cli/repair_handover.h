#pragma once
// `mervane-cli repair` where the engine's commands are built without Qt
// (POSIX): the repair is the window program's run, which is built on Qt
// Core, so it lives in a program of its own beside mervane-cli (or in
// ../libexec/mervane/ once installed), named after it with "-repair". The
// engine's commands then never load Qt and its libraries (ICU, glib):
// 4 to 5 MB of resident memory and milliseconds of start-up in every one.
//
// The handover replaces this process's image with that program's (exec),
// so the process, its number, its standard streams and its exit status
// are the repair's own, and nothing of the command line has been read
// yet (a password file that is a pipe included).
#include <ostream>

namespace mervane::cli {

// Runs the repair program on the whole command line; returns only when it
// cannot be started, with exit status 2 after saying why on `err`.
int hand_over_repair(char** argv, std::ostream& err);

}  // namespace mervane::cli
