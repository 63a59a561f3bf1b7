// mervane-cli tables [--system] DB: one table name a line, in catalog order.
#include <ostream>

#include "app/cli/command_table.h"
#include "jet/read/database_file.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "tables [-S|--system] DB";

// The switch may stand before or after DB. The first other argument is the path; a second one, or
// no path at all, ends in the usage line before a file is opened.
int run_tables(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool system = false;
  std::string path;
  for (const std::string& a : args) {
    if (a == "--system" || a == "-S") {
      system = true;
    } else if (path.empty()) {
      path = a;
    } else {
      return usage_error(kUsage, err);
    }
  }
  if (path.empty()) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DatabaseFile db(path);
    for (const jet::CatalogEntry& t : db.tables(system)) out << t.name << '\n';
    return kExitOk;
  });
}

const CommandRegistration registered{
    "tables", kUsage, "list the tables, one name a line", run_tables,
    {.description = "Prints the names of the database's tables, one a line, in catalog order.",
     .options = {{"-S, --system", "list the system tables (MSys...) too"}},
     .examples = {{"mervane-cli tables shop.mdb", "lists the tables of shop.mdb."},
                  {"mervane-cli tables shop.mdb | while read -r t; do mervane-cli export shop.mdb \"$t\" > \"$t.csv\"; done",
                   "exports every table into a CSV file of its own."}}}};

}  // namespace
}  // namespace mervane::cli
