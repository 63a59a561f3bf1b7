#pragma once
// The help of `mervane-cli repair`, apart from the run itself: the engine's
// commands are built without Qt and hand a repair over to the program
// that has it (repair_handover.h), while their help and the manual page
// still tell it.
#include "app/cli/command_table.h"

namespace mervane::cli {

inline constexpr char kRepairUsage[] =
    "repair DB --work-folder DIR [--spare-work-folder DIR] [--retry-compaction]";
inline constexpr char kRepairSummary[] = "repair and compact DB in place, with a backup in the work folder";
CommandHelp repair_help();

}  // namespace mervane::cli
