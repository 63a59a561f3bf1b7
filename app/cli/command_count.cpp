// mervane-cli count DB TABLE: the number of live rows of the table.
#include <ostream>

#include "app/cli/command_table.h"
#include "jet/read/database_file.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "count DB TABLE";

// Counts by walking the rows, not from a stored figure. The number is printed after the walk, so a
// failure on the way leaves nothing on out and gives kExitUnreadable with the reason on err.
int run_count(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DatabaseFile db(args[0]);
    const jet::TableDef table = db.load_table(args[1]);
    std::uint64_t rows = 0;
    db.for_each_row(table, [&](const jet::RowView&) {
      ++rows;
      return true;
    });
    out << rows << '\n';
    return kExitOk;
  });
}

const CommandRegistration registered{
    "count", kUsage, "print the number of live rows of a table", run_count,
    {.description = "Prints one number: the live rows of TABLE (deleted rows are not counted).",
     .examples = {{"mervane-cli count shop.mdb Orders", "prints the number of rows of the table Orders."}}}};

}  // namespace
}  // namespace mervane::cli
