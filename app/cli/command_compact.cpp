// mervane-cli compact SOURCE DESTINATION: compacts SOURCE into the new file
// DESTINATION (which must not exist) and prints the source size, the
// destination size and the pages freed. A damaged SOURCE is repaired:
// what could not be brought through is listed on standard error (and in
// DESTINATION's MSysCompactError table), and the exit status is 1. Exit 2
// when the compaction refused (nothing is left at DESTINATION then).
// While it works, a terminal on standard error shows how far it got.
#include <filesystem>
#include <ostream>

#include "app/cli/command_table.h"
#include "app/cli/loss_list.h"
#include "app/cli/terminal_progress.h"
#include "jet/dao/dao.h"
#include "jet/format/page_file.h"
#include "jet/os/utf8_path.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "compact SOURCE DESTINATION";

int run_compact(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    std::uint32_t page_size = jet::PageFile(args[0]).page_size();
    std::uintmax_t before = std::filesystem::file_size(jet::os::path_from_utf8(args[0]));
    jet::CompactionReport report;
    {
      TerminalProgress progress(err, "mervane-cli compact");
      report = jet::DBEngine().CompactDatabase(
          args[0], args[1], [&progress](std::uint64_t done, std::uint64_t total) { progress.show(done, total); });
    }
    std::uintmax_t after = std::filesystem::file_size(jet::os::path_from_utf8(args[1]));
    std::intmax_t freed = (static_cast<std::intmax_t>(before) - static_cast<std::intmax_t>(after)) / page_size;
    out << "source size: " << before << " bytes\n"
        << "destination size: " << after << " bytes\n"
        << "pages freed: " << freed << " (" << page_size << " bytes each)\n";
    // The source is left as it was, so it is what keeps the deleted rows.
    if (report.recoverable_deleted_rows > 0)
      out << report.recoverable_deleted_rows << " deleted rows in " << report.tables_with_recoverable_rows
          << " tables could still be recovered; the source keeps them: mervane-cli deleted \"" << args[0] << "\"\n";
    if (report.lost_anything()) {
      print_losses(report.losses, err);
      err << "mervane-cli: the database was damaged; " << report.losses.size()
          << " losses are listed above and in the table MSysCompactError of '" << args[1] << "'.\n";
      return kExitProblem;
    }
    return kExitOk;
  });
}

const CommandRegistration registered{
    "compact", kUsage, "compact SOURCE into the new file DESTINATION; print sizes and pages freed", run_compact,
    {.description =
         "Writes a compacted copy of SOURCE to DESTINATION, which must not exist, and prints the source "
         "size, the destination size and the pages freed. SOURCE is only read. A damaged SOURCE is repaired "
         "into DESTINATION: everything readable comes through, and what could not is listed on standard "
         "error (\"lost: ...\") and in DESTINATION's table MSysCompactError; the exit status is 1 then. "
         "When the compaction is refused, nothing is left at DESTINATION.",
     .examples = {{"mervane-cli compact shop.mdb shop-compacted.mdb",
                   "writes the compacted copy shop-compacted.mdb beside shop.mdb."}}}};

}  // namespace
}  // namespace mervane::cli
