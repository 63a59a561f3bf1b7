#include "app/cli/repair_help.h"

namespace mervane::cli {

CommandHelp repair_help() {
  return CommandHelp{.description =
         "Runs the window program's whole repair/compact run without a window: the selection checks, the "
         "free-space test, the check that no other program holds the database, the backup copy in the work "
         "folder, the compaction (a damaged database is repaired), the replacement and the restore of the "
         "file's attributes. The message boxes the window would show go to standard error, each answered "
         "with its safe choice; the six-line size report goes to standard output.\n\n"
         "When the repair could not bring everything through, the report lists what was lost, the damaged "
         "original is kept in the work folder, and the exit status is 1. When the run stops, the database is "
         "as it was and the exit status is 2, or 3 when a read or write failed (the disk or the network).",
     .options = {{"--work-folder DIR", "the folder for the backup and the compacted copy (it needs twice the "
                                       "database's size free)"},
                 {"--spare-work-folder DIR", "where the space in the work folder is short, use DIR instead"},
                 {"--retry-compaction", "where the compaction produced no file, try it once more instead of "
                                        "giving up"}},
     .examples = {{"mervane-cli repair /srv/data/shop.mdb --work-folder /var/tmp",
                   "repairs and compacts shop.mdb in place, with its backup in /var/tmp."}}};
}

}  // namespace mervane::cli
