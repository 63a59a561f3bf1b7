// mervane-cli export DB TABLE: the table as CSV (see csv.h for the format).
#include <ostream>

#include "app/cli/command_table.h"
#include "app/cli/csv.h"
#include "jet/read/database_file.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "export DB TABLE";

// The header goes out before the first row, so a table without rows still gives one line. Rows are
// written as they are read: a failure midway leaves the earlier ones on out and returns
// kExitUnreadable.
int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DatabaseFile db(args[0]);
    const jet::TableDef table = db.load_table(args[1]);
    std::string line;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) line.push_back(',');
      line += table.columns[i].name;
    }
    line.push_back('\n');
    out << line;
    db.for_each_row(table, [&](const jet::RowView& row) {
      // One buffer serves the header and the rows, so it must be emptied here or earlier lines
      // would be written again.
      line.clear();
      const std::vector<jet::Value> values = db.decode_row(table, row.bytes);
      for (std::size_t i = 0; i < values.size(); ++i) {
        // The comma depends on the position, not on the value, so a null between two numbers still
        // holds its place: 1,,2.
        if (i > 0) line.push_back(',');
        append_csv_value(line, values[i]);
      }
      line.push_back('\n');
      out << line;
      return true;
    });
    return kExitOk;
  });
}

const CommandRegistration registered{"export", kUsage, "write a table as CSV with a header line", run_export};

}  // namespace
}  // namespace mervane::cli
