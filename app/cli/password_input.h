#pragma once
// The password of an encrypted database, as mervane-cli takes it: from the
// first line of a file named by --password-file (any command), or, with
// none named, from a prompt on the terminal, typed without echo. Never from
// the command line itself, where other users' `ps` would show it; never
// printed or written anywhere. The engine asks only when it meets an
// encrypted file (jet/format/database_password.h).
#include <optional>
#include <string>
#include <vector>

#include "jet/format/database_password.h"

namespace mervane::cli {

// Takes "--password-file FILE" out of a command's arguments (before a "--"
// that ends them). False when the option is given twice or without FILE.
bool take_password_file(std::vector<std::string>& args, std::optional<std::string>& file);

// The password in `file`: its first line, without the line end (LF or
// CR LF). Nothing, with the reason in `error`, when the file cannot be read.
std::optional<jet::Secret> read_password_file(const std::string& file, std::string& error);

// The source a command's run uses: the file's password when one was read,
// else a prompt on the terminal when standard input is one, else none.
jet::PasswordSource command_line_password_source(std::optional<jet::Secret> from_file);

}  // namespace mervane::cli
