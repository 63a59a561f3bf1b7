#include "app/cli/manual.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace mervane::cli {
namespace {

const char kProgram[] = "mervane-cli";
const char kVersion[] = MERVANE_VERSION;

const char kIntroduction[] =
    "mervane-cli reads, checks, builds, compacts and repairs Access/Jet databases (Jet 3 and Jet 4 `.mdb` "
    "files), one command per call, so that it composes in shell pipelines the way the open-source MDB tools "
    "do. It is the command-line companion of the window program mervane: `repair` runs the window's whole "
    "repair/compact run without a window.\n\n"
    "Table names match without regard to case, as in the engine. Every failure prints one line on standard "
    "error: the reason and the engine's error number.";

struct Status {
  int code;
  const char* meaning;
};

const Status kStatuses[] = {
    {0, "done, nothing lost; for `check`: the database is sound (notes may be listed)"},
    {1, "the database is damaged: `check` found damage; `export`, `compact` or `repair` finished but left out "
        "what it lists on standard error; `tables`, `count` and `info` stopped on the damage"},
    {2, "refused: the file is not a Jet 3/4 or ACE database, not a regular file, names no such table, is encrypted "
        "without its password, or is held by another program; nothing was written"},
    {3, "could not read or write: a read, write, flush or rename failed (the disk or the network); nothing was "
        "changed. `check` says so and never calls it damage"},
    {64, "bad usage: an unknown command or option, or a missing argument"},
};

struct Section {
  const char* title;
  const char* text;
};

const Section kSections[] = {
    {"Encrypted databases",
     "An ACE database (.accdb) that Access encrypted under a database password (Office encryption: RC4 "
     "through CryptoAPI, AES, or agile AES) is read by every command given its password: "
     "`--password-file FILE`, after any command, reads it from the first line of FILE (the line end is not "
     "part of it); without that option, a command run on a terminal asks for it, without echo. The password "
     "is never taken from the command line itself, never printed and never written anywhere. `compact` and "
     "`repair` write the result encrypted under the same password, in the same kind of encryption, so that "
     "Access opens it as before. Without the password, or with a wrong one, every command exits 2 and "
     "changes nothing."},
    {"Deleted rows",
     "`compact` and the run (`repair`, the window's Start) say, after their report, when the database held "
     "deleted rows that could still have been recovered (\"N deleted rows in M tables could still be recovered; "
     "the backup keeps them: mervane-cli deleted ...\"); the run then keeps its backup in the work folder as "
     "\"<name> <date> deleted rows.<ext>\", as a repair that lost something keeps the damaged original."},
    {"Progress",
     "`compact` and `repair` take seconds on a large database. While they work, a terminal on standard error "
     "shows one line, rewritten in place, with how far they got (\"mervane-cli compact:  42%\": the pages of "
     "the compaction's check, copy and verification; for `repair`, the step under way, told as it moves, as "
     "the window's progress bar is); the line is wiped when the command ends or has a message to print. When "
     "standard error is not a terminal (a pipe, a file), nothing extra is written there."},
    {"CSV",
     "`export` writes CSV close to the defaults of mdb-export, so that the two compare easily:\n\n"
     "- a header line of column names, then one line per live row, in storage order; columns in "
     "column-number order; fields separated by commas;\n"
     "- text, memo, dates, GUIDs and binary values in double quotes, a quote inside doubled; numbers and "
     "booleans bare; null as an empty field;\n"
     "- booleans `1`/`0`; integers in decimal; currency with four decimals (`3.5000`); single and double in "
     "their shortest exact form (`444.555`); numeric (decimal) columns with their scale;\n"
     "- dates as `YYYY-MM-DD hh:mm:ss` (mdb-export prints `MM/DD/YY hh:mm:ss` by default; "
     "`mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S'` prints ours);\n"
     "- GUIDs as `{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}`;\n"
     "- binary and OLE values as uppercase hexadecimal (as `mdb-export -b hex`, which however stops short "
     "binary values at their first zero byte).\n\n"
     "Text is UTF-8: Jet 3 text is converted from Windows-1252, Jet 4 text from UCS-2 (plain or compressed)."},
    {"Windows",
     "A build without Qt (`-DMERVANE_QT=OFF`, the Windows build made with mingw-w64) has every command but "
     "`repair`, which runs the window program's whole run. There, arguments are read as UTF-16 and passed on "
     "as UTF-8, and standard output carries \"\\n\" line ends as on Linux."},
};

const char kHelpOption[] = "-h, --help";
const char kHelpText[] = "print this help on standard output and exit 0";

// ---- the text blocks: paragraphs, and lists whose lines start with "- " ----

struct Block {
  bool list = false;
  std::vector<std::string> items;  // one paragraph, or the list's items
};

std::vector<Block> blocks(const std::string& text) {
  std::vector<Block> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    Block block;
    block.list = paragraph.starts_with("- ");
    if (block.list) {
      std::size_t item = 2;
      while (item < paragraph.size()) {
        std::size_t next = paragraph.find("\n- ", item);
        if (next == std::string::npos) next = paragraph.size();
        block.items.push_back(paragraph.substr(item, next - item));
        item = next + 3;
      }
    } else {
      block.items.push_back(paragraph);
    }
    result.push_back(std::move(block));
    start = end + 2;
  }
  return result;
}

std::string without_backticks(const std::string& text) {
  std::string plain;
  for (char c : text)
    if (c != '`') plain.push_back(c);
  return plain;
}

// `text` wrapped at 79 columns, its first line going on from column
// `start` (the caller wrote what stands before it), every further line
// indented by `indent` blanks.
std::string wrap_from(const std::string& text, std::size_t indent, std::size_t start) {
  constexpr std::size_t kWidth = 79;
  std::istringstream words(without_backticks(text));
  std::string result, word;
  std::size_t column = start;
  bool line_empty = true;
  while (words >> word) {
    if (!line_empty && column + 1 + word.size() > kWidth) {
      result += '\n' + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      result += ' ';
      ++column;
    }
    result += word;
    column += word.size();
    line_empty = false;
  }
  return result + '\n';
}

// `text` wrapped, every line indented by `indent` blanks, the first by `first`.
std::string wrap(const std::string& text, std::size_t indent, std::size_t first) {
  return std::string(first, ' ') + wrap_from(text, indent, first);
}

void print_text(const std::string& text, std::size_t indent, std::ostream& out) {
  bool first = true;
  for (const Block& block : blocks(text)) {
    if (!first) out << '\n';
    first = false;
    for (const std::string& item : block.items)
      out << (block.list ? wrap("- " + item, indent + 2, indent) : wrap(item, indent, indent));
  }
}

// ---- Markdown ----

std::string markdown_cell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    if (c == '|') cell += '\\';
    cell += c;
  }
  return cell;
}

void markdown_text(const std::string& text, std::ostream& out) {
  for (const Block& block : blocks(text)) {
    for (const std::string& item : block.items) out << (block.list ? "- " : "") << item << '\n';
    out << '\n';
  }
}

// ---- roff ----

std::string roff_escaped(const std::string& text) {
  std::string result;
  bool bold = false;
  for (char c : text) {
    switch (c) {
      case '\\': result += "\\e"; break;
      case '-': result += "\\-"; break;
      case '`':
        result += bold ? "\\fR" : "\\fB";
        bold = !bold;
        break;
      default: result += c;
    }
  }
  // A line may not start with a control character.
  if (!result.empty() && (result[0] == '.' || result[0] == '\'')) result.insert(0, "\\&");
  return result;
}

void roff_text(const std::string& text, std::ostream& out) {
  for (const Block& block : blocks(text)) {
    if (!block.list) {
      out << ".PP\n" << roff_escaped(block.items.front()) << '\n';
      continue;
    }
    for (const std::string& item : block.items) out << ".IP \\(bu 2\n" << roff_escaped(item) << '\n';
  }
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

void print_version(std::ostream& out) { out << kProgram << ' ' << kVersion << '\n'; }

void print_program_help(std::ostream& out) {
  out << "usage: mervane-cli COMMAND [ARGS...]\n"
         "       mervane-cli COMMAND --help\n"
         "       mervane-cli --help | --version\n\n";
  print_text(kIntroduction, 0, out);
  out << "\ncommands:\n";
  std::size_t width = 0;
  for (const Command& c : commands()) width = std::max(width, c.name.size());
  for (const Command& c : commands())
    out << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << '\n';
  out << "\noptions:\n"
      << "  " << kHelpOption << "  " << kHelpText << "\n"
      << "  --version   print the program's name and version and exit 0\n"
      << "  COMMAND ... --password-file FILE\n"
      << "              the password of an encrypted database, on FILE's first line\n"
      << "\nexit statuses:\n";
  for (const Status& s : kStatuses) {
    const std::string code = std::to_string(s.code);
    out << "  " << code << std::string(4 - code.size(), ' ') << wrap_from(s.meaning, 6, 6);
  }
  out << "\nRun 'mervane-cli COMMAND --help' for a command's options and examples;\n"
         "'man mervane-cli' has the whole manual.\n";
}

void print_command_help(const Command& command, std::ostream& out) {
  out << "usage: mervane-cli " << command.usage << "\n\n" << wrap(capitalised(command.summary) + ".", 0, 0);
  if (!command.help.description.empty()) {
    out << '\n';
    print_text(command.help.description, 0, out);
  }
  out << "\noptions:\n";
  std::size_t width = std::string(kHelpOption).size();
  for (const OptionHelp& o : command.help.options) width = std::max(width, o.flag.size());
  const auto option = [&](const std::string& flag, const std::string& text) {
    out << "  " << flag << std::string(width - flag.size() + 2, ' ') << wrap_from(text, width + 4, width + 4);
  };
  for (const OptionHelp& o : command.help.options) option(o.flag, o.text);
  option(kHelpOption, kHelpText);
  if (!command.help.examples.empty()) out << "\nexamples:\n";
  for (const ExampleHelp& e : command.help.examples) out << "  " << e.command << '\n' << wrap(e.text, 6, 6);
}

std::string manual_markdown() {
  std::ostringstream out;
  out << "# mervane-cli\n\n"
         "<!-- Made by `mervane-cli --manual=markdown` from app/cli (manual.cpp and each command's help);\n"
         "     edit those, then run `bash scripts/build.sh` and copy the output here. -->\n\n";
  markdown_text(kIntroduction, out);
  out << "## Synopsis\n\n"
         "    mervane-cli COMMAND [ARGS...]\n"
         "    mervane-cli COMMAND --help\n"
         "    mervane-cli --help | --version\n\n"
         "`-h` or `--help`, for the program or after any command, prints the help on standard output and "
         "exits 0; `--version` prints the program's name and version.\n\n"
         "## Commands\n\n| command | what it does |\n|---|---|\n";
  for (const Command& c : commands())
    out << "| `mervane-cli " << markdown_cell(c.usage) << "` | " << markdown_cell(c.summary) << " |\n";
  out << '\n';
  for (const Command& c : commands()) {
    out << "### " << c.name << "\n\n    mervane-cli " << c.usage << "\n\n" << capitalised(c.summary) << ".\n\n";
    markdown_text(c.help.description, out);
    if (!c.help.options.empty()) {
      out << "Options:\n\n";
      for (const OptionHelp& o : c.help.options) out << "- `" << o.flag << "`: " << o.text << '\n';
      out << '\n';
    }
    if (!c.help.examples.empty()) {
      out << "Examples:\n\n";
      for (const ExampleHelp& e : c.help.examples) out << "    " << e.command << "\n\n" << capitalised(e.text) << "\n\n";
    }
  }
  out << "## Exit statuses\n\n| status | meaning |\n|---|---|\n";
  for (const Status& s : kStatuses) out << "| " << s.code << " | " << markdown_cell(s.meaning) << " |\n";
  out << '\n';
  for (const Section& s : kSections) {
    out << "## " << s.title << "\n\n";
    markdown_text(s.text, out);
  }
  std::string text = out.str();
  text.pop_back();  // one line end at the end, not a blank line
  return text;
}

std::string manual_page() {
  std::ostringstream out;
  out << ".TH MERVANE\\-CLI 1 \"\" \"mervane " << kVersion << "\" \"User Commands\"\n"
      << ".SH NAME\nmervane\\-cli \\- read, check, build, compact and repair Access/Jet databases\n"
      << ".SH SYNOPSIS\n.B mervane\\-cli\n.I COMMAND\n.RI [ ARGS ...]\n.br\n"
      << ".B mervane\\-cli\n.I COMMAND\n.B \\-\\-help\n.br\n"
      << ".B mervane\\-cli\n.BR \\-\\-help \" | \" \\-\\-version\n"
      << ".SH DESCRIPTION\n";
  roff_text(kIntroduction, out);
  out << ".SH OPTIONS\n.TP\n.BR \\-h \", \" \\-\\-help\n" << roff_escaped(kHelpText)
      << ", for the program or after any command.\n.TP\n.B \\-\\-version\nprint the program's name and version.\n"
      << ".SH COMMANDS\n";
  for (const Command& c : commands()) {
    out << ".SS " << c.name << "\n.B mervane\\-cli " << roff_escaped(c.usage) << "\n.PP\n"
        << roff_escaped(capitalised(c.summary)) << ".\n";
    roff_text(c.help.description, out);
    for (const OptionHelp& o : c.help.options)
      out << ".TP\n.B " << roff_escaped(o.flag) << '\n' << roff_escaped(o.text) << '\n';
    for (const ExampleHelp& e : c.help.examples)
      out << ".PP\nExample:\n.PP\n.RS\n.nf\n" << roff_escaped(e.command) << "\n.fi\n.RE\n"
          << roff_escaped(capitalised(e.text)) << '\n';
  }
  out << ".SH \"EXIT STATUS\"\n";
  for (const Status& s : kStatuses) out << ".TP\n.B " << s.code << '\n' << roff_escaped(s.meaning) << '\n';
  for (const Section& s : kSections) {
    out << ".SH " << upper(s.title) << '\n';
    roff_text(s.text, out);
  }
  out << ".SH \"SEE ALSO\"\n.BR mervane (1),\n.BR mdb\\-export (1),\n.BR mdb\\-tables (1)\n";
  return out.str();
}

}  // namespace mervane::cli
