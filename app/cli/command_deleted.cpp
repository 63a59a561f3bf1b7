// mervane-cli deleted DB [--export DIR] [--into NEW.mdb]: the deleted rows
// DB still holds whole, table by table, and the dropped tables whose
// definition survives, each with a count and a few of its rows; rows of
// which only a part is left are counted as partly overwritten and shown
// with "?" where a value is gone. --export writes each table's whole rows
// to DIR/<table>_Recovered.csv (the export's CSV); --into writes a copy of
// DB with them in tables of their own (jet/recover/recovered_copy.h). DB
// is only read. Exit 0 when done, 1 when the copy could not bring
// everything of DB through (listed on standard error), 2 when DB is no Jet
// database or a file to write is there already, 3 when a file of the
// export could not be written.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>

#include "app/cli/command_table.h"
#include "app/cli/csv.h"
#include "app/cli/loss_list.h"
#include "app/cli/terminal_progress.h"
#include "core/failure.h"
#include "jet/os/utf8_path.h"
#include "jet/recover/recovered_copy.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "deleted DB [--export DIR] [--into NEW.mdb]";
constexpr std::size_t kSampleRows = 3;
// A file of the export that could not be written: nothing went wrong with
// the database.
constexpr int kExitWriteFailed = 3;
constexpr std::size_t kSampleValueBytes = 40;  // a longer value is cut, and "..." says so

struct DeletedOptions {
  std::string database, export_folder, into;
};

bool parse_options(const std::vector<std::string>& args, DeletedOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--export" && has_value && options.export_folder.empty()) {
      options.export_folder = args[++i];
    } else if (args[i] == "--into" && has_value && options.into.empty()) {
      options.into = args[++i];
    } else if (args[i].starts_with("--") || !options.database.empty()) {
      return false;
    } else {
      options.database = args[i];
    }
  }
  return !options.database.empty();
}

std::string row_text(const jet::DeletedRow& row) {
  std::string line;
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (i > 0) line += ", ";
    if (!row.certain[i]) {
      line += '?';
      continue;
    }
    std::string value;
    append_csv_value(value, row.values[i]);
    if (value.size() > kSampleValueBytes) {
      std::size_t cut = kSampleValueBytes;
      while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
      value = value.substr(0, cut) + "...";
    }
    line += value;
  }
  return line;
}

void print_sample(const jet::RecoverableTable& t, jet::DeletedRowState state, std::ostream& out) {
  std::size_t shown = 0;
  for (const jet::DeletedRow& row : t.rows) {
    if (row.state != state) continue;
    if (shown++ == kSampleRows) break;
    out << "  page " << row.at.page << " row " << row.at.row << ": " << row_text(row) << '\n';
  }
}

void print_table(const jet::RecoverableTable& t, std::ostream& out) {
  if (t.dropped) {
    out << "dropped table \"" << t.name << "\" (definition page " << t.definition_page << "): ";
  } else {
    out << "table \"" << t.name << "\": ";
  }
  out << t.whole_rows() << (t.dropped ? " rows" : " deleted rows") << " can be read whole";
  if (t.partly_overwritten_rows() > 0) out << ", " << t.partly_overwritten_rows() << " partly overwritten";
  if (t.gone > 0) out << ", " << t.gone << " overwritten";
  out << '\n';
  print_sample(t, jet::DeletedRowState::Whole, out);
  if (t.partly_overwritten_rows() > 0) {
    out << "  partly overwritten (? where a value is gone):\n";
    print_sample(t, jet::DeletedRowState::PartlyOverwritten, out);
  }
}

// A table name as a file name: characters no file system takes become "_".
std::string file_name_of(const std::string& table) {
  std::string name;
  for (char c : table) {
    const auto u = static_cast<unsigned char>(c);
    name.push_back(u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c);
  }
  return name + ".csv";
}

void write_csv(const std::filesystem::path& path, const jet::RecoverableTable& t) {
  std::ofstream file(path, std::ios::binary);
  std::string line;
  for (std::size_t i = 0; i < t.def.columns.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += t.def.columns[i].name;
  }
  file << line << '\n';
  for (const jet::DeletedRow& row : t.rows) {
    if (row.state != jet::DeletedRowState::Whole) continue;
    line.clear();
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i > 0) line.push_back(',');
      append_csv_value(line, row.values[i]);
    }
    file << line << '\n';
  }
  file.close();
  if (!file)
    throw Failure(errnum::kPathFileAccess, "Could not write \"" + jet::os::utf8_from_path(path) + "\".");
}

// Every file is checked before the first is written, so that a name taken
// already leaves nothing half done.
void export_tables(const std::string& folder, const jet::DeletedRows& found, const std::vector<std::string>& names,
                   std::ostream& out) {
  const std::filesystem::path dir = jet::os::path_from_utf8(folder);
  std::vector<std::pair<std::filesystem::path, const jet::RecoverableTable*>> files;
  for (std::size_t i = 0; i < found.tables.size(); ++i) {
    if (found.tables[i].whole_rows() == 0) continue;
    files.emplace_back(dir / jet::os::path_from_utf8(file_name_of(names[i])), &found.tables[i]);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(files.back().first, error)))
      throw Failure(errnum::kFileAlreadyExists, "The file \"" + jet::os::utf8_from_path(files.back().first) +
                                                    "\" is there already; nothing was exported. Choose another folder.");
  }
  std::filesystem::create_directories(dir);
  for (const auto& [path, table] : files) {
    write_csv(path, *table);
    out << "wrote " << jet::os::utf8_from_path(path) << " (" << table->whole_rows() << " rows)\n";
  }
}

int run_deleted(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  DeletedOptions options;
  if (!parse_options(args, options)) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DeletedRows found;
    std::vector<std::string> names;
    {
      const jet::DatabaseFile db(options.database);
      found = jet::find_deleted_rows(db);
      names = jet::recovered_table_names(db, found);
    }
    std::uint64_t partly = 0;
    for (const jet::RecoverableTable& t : found.tables) {
      print_table(t, out);
      partly += t.partly_overwritten_rows();
    }
    out << found.whole_rows() << " deleted rows in " << found.tables_with_whole_rows()
        << " tables can be read whole";
    if (partly > 0) out << "; " << partly << " more are partly overwritten";
    out << '\n';
    if (!options.export_folder.empty()) {
      try {
        export_tables(options.export_folder, found, names, out);
      } catch (const std::filesystem::filesystem_error& e) {
        err << "mervane-cli: could not write the export: " << e.what() << '\n';
        return kExitWriteFailed;
      } catch (const Failure& f) {
        if (f.number() != errnum::kPathFileAccess) throw;
        err << "mervane-cli: " << f.description() << " (error " << f.number() << ")\n";
        return kExitWriteFailed;
      }
    }
    if (options.into.empty()) return kExitOk;
    jet::CompactionReport report;
    {
      TerminalProgress progress(err, "mervane-cli deleted");
      report = jet::write_recovered_copy(options.database, options.into, found,
                                         [&progress](std::uint64_t done, std::uint64_t total) { progress.show(done, total); });
    }
    out << "wrote " << options.into << " with " << found.tables_with_whole_rows() << " recovered tables\n";
    if (!report.lost_anything()) return kExitOk;
    print_losses(report.losses, err);
    err << "mervane-cli: the database was damaged; " << report.losses.size()
        << " losses are listed above and in the table MSysCompactError of '" << options.into << "'.\n";
    return kExitProblem;
  });
}

const CommandRegistration registered{
    "deleted", kUsage,
    "list the deleted rows and dropped tables DB still holds; write them as CSV or into a copy of DB",
    run_deleted,
    {.description =
         "Lists the deleted rows DB still holds whole, per table, and the dropped tables whose definition "
         "survives, each with a count and three of its rows (\"?\" where a partly overwritten row's value is "
         "gone). DB is only read. A file of the export that is there already is refused (exit 2) before any is "
         "written; one that cannot be written ends the command with exit 3.",
     .options = {{"--export DIR", "write each table's whole rows to DIR/<table>_Recovered.csv (the CSV below)"},
                 {"--into NEW.mdb", "write a compacted copy of DB with them in a table \"<table>_Recovered\" each "
                                    "(the same columns, no index)"}},
     .examples = {{"mervane-cli deleted shop.mdb --export recovered",
                   "writes the deleted rows of each table of shop.mdb as CSV into the folder recovered."}}}};

}  // namespace
}  // namespace mervane::cli
