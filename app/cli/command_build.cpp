// mervane-cli build OUT.mdb (--spec FILE | --size SIZE) [--jet3 | --access
// YEAR] [--seed N] [--bloat]: writes a new database, from a description
// file or as the sample database scaled to about SIZE bytes (suffixes K, M,
// G): Jet 4 unless told Jet 3 or an ACE file of Access 2007, 2010, 2013, 2016 or
// 2019 (an .accdb). The file must not exist yet. Prints one line per table
// and the file's size.
#include <fstream>
#include <ostream>
#include <sstream>

#include "app/cli/command_table.h"
#include "core/failure.h"
#include "jet/os/utf8_path.h"
#include "sampledb/database_builder.h"
#include "sampledb/header_page.h"
#include "sampledb/sample_description.h"
#include "sampledb/description_text.h"

namespace mervane::cli {
namespace {

const char kUsage[] =
    "build OUT.mdb|OUT.accdb (--spec FILE | --size SIZE[K|M|G]) [--jet3 | --access 2007|2010|2013|2016|2019] [--seed N] "
    "[--bloat]";

// Reads a number and an optional unit: for "4M" stoull takes the 4 and sets used to 1, the rest
// "M" gives 1048576, and bytes becomes 4194304. Zero and any other rest, such as "4k" or "4MB",
// give false, though bytes has been written by then.
bool parse_size(const std::string& text, std::uint64_t& bytes) {
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    // Throws when the text does not start with a number or the number does not fit; both end as
    // false.
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  const std::string unit = text.substr(used);
  const std::uint64_t scale = unit.empty() ? 1 : unit == "K" ? 1ULL << 10 : unit == "M" ? 1ULL << 20 : unit == "G" ? 1ULL << 30 : 0;
  bytes = value * scale;
  return scale != 0 && value > 0;
}

// Copies the whole file through its stream buffer, so blanks and line breaks are kept; an empty
// file gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(jet::os::path_from_utf8(path));
  if (!in) throw Failure(errnum::kFileNotFound, "Could not read the database description \"" + path + "\".");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int run_build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string output, spec_path;
  std::uint64_t size = 0, seed = 1;
  bool jet3 = false, bloat = false, seeded = false;
  std::uint8_t ace_version = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--spec" && has_value) {
      spec_path = args[++i];
    } else if (a == "--size" && has_value) {
      if (!parse_size(args[++i], size)) return usage_error(kUsage, err);
    } else if (a == "--seed" && has_value) {
      if (!parse_size(args[++i], seed)) return usage_error(kUsage, err);
      seeded = true;
    } else if (a == "--access" && has_value) {
      ace_version = jet::sampledb::ace_version_of_release(args[++i]);
      if (ace_version == 0) return usage_error(kUsage, err);
    } else if (a == "--jet3") {
      jet3 = true;
    } else if (a == "--bloat") {
      bloat = true;
    } else if (output.empty() && !a.empty() && a[0] != '-') {
      output = a;
    } else {
      return usage_error(kUsage, err);
    }
  }
  if (output.empty() || spec_path.empty() == (size == 0) || (jet3 && ace_version != 0)) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    const jet::JetVersion version = jet3 ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4;
    jet::sampledb::DatabaseSpec spec = spec_path.empty()
                                           ? jet::sampledb::sample_spec(version, size, seed, bloat, ace_version)
                                           : jet::sampledb::parse_spec_text(read_file(spec_path));
    if (seeded) spec.seed = seed;
    if (jet3) spec.version = jet::JetVersion::Jet3, spec.ace_version = 0;
    if (ace_version != 0) spec.version = jet::JetVersion::Jet4, spec.ace_version = ace_version;
    const jet::sampledb::BuildReport report = jet::sampledb::build_database(spec, output);
    for (const jet::sampledb::BuiltTable& t : report.tables) {
      out << t.name << ": " << t.live_rows << " rows";
      if (t.deleted_rows > 0) out << ", " << t.deleted_rows << " deleted";
      if (t.rewritten_rows > 0) out << ", " << t.rewritten_rows << " with rewritten long values";
      if (t.dropped) out << ", dropped";
      out << '\n';
    }
    out << output << ": " << report.file_size << " bytes, " << report.page_count << " pages, "
        << report.live_bytes() << " bytes of live data\n";
    return kExitOk;
  });
}

const CommandRegistration registered{
    "build", kUsage, "write a new database from a description or the scaled sample", run_build,
    {.description = "Writes the new database OUT.mdb (or OUT.accdb), which must not exist, and prints one line "
                    "per table and the file's size. It is made either from a description file or as the built-in sample "
                    "database scaled to about SIZE bytes: a database to try the other commands and the window "
                    "program on.",
     .options = {{"--spec FILE", "build the tables and rows the description FILE gives"},
                 {"--size SIZE[K|M|G]", "build the sample database at about SIZE bytes (suffixes: KiB, MiB, GiB)"},
                 {"--jet3", "write a Jet 3 (Access 97) file instead of Jet 4 (Access 2000-2003)"},
                 {"--access YEAR", "write an ACE file (.accdb) of Access YEAR instead: 2007, 2010, 2013, 2016 or 2019 "
                                   "(the sample keeps attachments and a multi-valued field; from 2010 on, text is "
                                   "keyed in the new General sort order; from 2016 on the sample has a Large Number "
                                   "column, from 2019 on a Date/Time Extended one)"},
                 {"--seed N", "the seed of the sample's made-up rows (the same seed gives the same file)"},
                 {"--bloat", "leave deleted rows, rewritten long values and a dropped table behind, as years of "
                             "use do, so that a compaction has something to free"}},
     .examples = {{"mervane-cli build sample.mdb --size 8M --bloat",
                   "writes a bloated sample database of about 8 MiB."},
                  {"mervane-cli build sample.accdb --size 8M --access 2010",
                   "writes an Access 2010 sample database of about 8 MiB."}}}};

}  // namespace
}  // namespace mervane::cli
