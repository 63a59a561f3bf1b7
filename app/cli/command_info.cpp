// mervane-cli info DB: format, page size, pages by kind, the tables with
// their live row counts, and the pages a compaction would free.
#include <map>
#include <ostream>

#include "app/cli/command_table.h"
#include "jet/check/integrity_check.h"
#include "jet/read/page_readers.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "info DB";

// Names a page by the first test that fits, so the order counts: page 0 is the header whatever it
// holds, an all-zero page is blank before its first byte is looked at, and the long value test
// precedes the switch, which would otherwise name such a page by that byte.
std::string page_kind(const std::vector<std::uint8_t>& page, std::uint32_t number) {
  if (number == 0) return "header";
  bool blank = true;
  for (std::uint8_t b : page)
    if (b != 0) {
      blank = false;
      break;
    }
  if (blank) return "blank";
  if (jet::is_lval_page(page)) return "long value";
  switch (page[0]) {
    case jet::page_type::kData: return "data";
    case jet::page_type::kTableDef: return "table definition";
    case jet::page_type::kIndexNode: return "index node";
    case jet::page_type::kIndexLeaf: return "index leaf";
    case jet::page_type::kUsageMap: return "usage map";
    default: return "unknown";
  }
}

std::string format_name(const jet::DatabaseHeader& header) {
  switch (header.ace_version) {
    case 0: return header.version == jet::JetVersion::Jet3 ? "Jet 3 (Access 97)" : "Jet 4 (Access 2000-2003)";
    case 2: return "ACE 12 (Access 2007)";
    case 3: return "ACE 14 (Access 2010)";
    case 4: return "ACE 15 (Access 2013)";
    case 5: return "ACE 16 (Access 2016)";
    default: return "ACE 17 (Access 2019)";
  }
}

int run_info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DatabaseFile db(args[0]);
    const jet::PageFile& pages = db.pages();
    out << "format: " << format_name(pages.header()) << '\n'
        << "page size: " << pages.page_size() << '\n'
        << "pages: " << pages.page_count() << '\n'
        << "code page: " << pages.header().code_page << '\n'
        << "encrypted: " << (pages.codec() ? "yes, " + pages.codec()->description() : std::string("no")) << '\n';
    std::map<std::string, std::uint32_t> kinds;
    std::vector<std::uint8_t> page;
    for (std::uint32_t n = 0; n < pages.page_count(); ++n) {
      pages.read_page(n, page);
      ++kinds[page_kind(page, n)];
    }
    for (const auto& [kind, count] : kinds) out << "pages " << kind << ": " << count << '\n';
    for (const jet::CatalogEntry& entry : db.tables(true)) {
      const jet::TableDef table = db.load_table_def(entry.table_page());
      std::uint64_t rows = 0;
      db.for_each_row(table, [&](const jet::RowView&) {
        ++rows;
        return true;
      });
      out << "table " << entry.name << ": " << rows << " rows" << (entry.is_system() ? " (system)" : "") << '\n';
    }
    const jet::CheckReport report = jet::check_integrity(db);
    out << "pages a compaction frees: at least " << report.reclaimable_pages.size() << " ("
        << static_cast<std::uint64_t>(report.reclaimable_pages.size()) * pages.page_size() << " bytes)\n";
    return kExitOk;
  });
}

const CommandRegistration registered{
    "info", kUsage, "describe the file: format, pages by kind, tables, reclaimable pages", run_info,
    {.description = "Prints the format (Jet 3, Jet 4, or ACE with its Access version), the page size, the number of pages, the code page, whether the file is "
                    "encrypted, the pages by kind, each table with its live rows, and the pages a compaction "
                    "frees at least.",
     .examples = {{"mervane-cli info shop.mdb", "describes shop.mdb."}}}};

}  // namespace
}  // namespace mervane::cli
