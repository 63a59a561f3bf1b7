// mervane-cli check DB: the integrity check. Exit 0 when sound (what a
// compaction tidies may be listed), 1 with a report when damaged (and, on
// standard error, what a repair would not bring through), 2 when the file
// is no Jet database or cannot be opened, 3 when a read of it failed (the
// disk or the network, never damage).
#include <ostream>

#include "app/cli/command_table.h"
#include "app/cli/loss_list.h"
#include "jet/check/integrity_check.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "check DB";

void print_finding(const jet::Finding& f, std::ostream& out) {
  out << (f.severity == jet::Severity::Damage ? "damage" : "tidied by compaction") << ": "
      << (f.table.empty() ? std::string("database") : "table " + f.table) << ": " << f.message << '\n';
}

int run_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DatabaseFile db(args[0]);
    const jet::CheckReport report = jet::check_integrity(db);
    for (const jet::Finding& f : report.findings) print_finding(f, out);
    out << report.tables_checked << " tables, " << report.rows_checked << " rows checked: "
        << (report.sound() ? std::string("sound") : std::to_string(report.damage_count()) + " damaged structures")
        << '\n';
    print_losses(report.salvage.losses, err, LossTense::WouldLose);
    if (report.sound()) return kExitOk;
    err << "mervane-cli: the database '" << args[0] << "' is damaged (" << report.damage_count()
        << " findings); see the report above.\n";
    return kExitProblem;
  });
}

const CommandRegistration registered{
    "check", kUsage, "check the database's integrity", run_check,
    {.description =
         "Reads the whole database as a repair would and prints one line per finding on standard output "
         "(\"damage: ...\" or \"tidied by compaction: ...\"), then a summary line. What a compaction tidies "
         "(stale row counts, unowned pages, usage maps that disagree) is no damage: the exit status is 0 for "
         "it. For damage the exit status is 1, and standard error lists what a repair would lose (\"a repair "
         "would lose: ...\"). A read that fails (the disk or the network) ends it with exit 3; that is never taken for damage. The file is only read.",
     .examples = {{"mervane-cli check shop.mdb || mervane-cli repair shop.mdb --work-folder /var/tmp",
                   "repairs shop.mdb when the check finds it damaged."}}}};

}  // namespace
}  // namespace mervane::cli
