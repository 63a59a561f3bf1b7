// mervane-cli export DB TABLE: the table as CSV (see csv.h for the format).
// A damaged table is salvaged as the repair salvages it, through the same
// row reader: every row that can be read is written, a long value that
// cannot be read is written as null, and what could not be read is listed
// on standard error. Exit 1 then.
#include <ostream>

#include "app/cli/command_table.h"
#include "app/cli/csv.h"
#include "core/failure.h"
#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"
#include "jet/read/row_salvage.h"

namespace mervane::cli {
namespace {

const char kUsage[] = "export DB TABLE";

std::string row_name(const jet::RowLocation& at) {
  return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
}

// The pages that hold the table's rows: its page map, or, where that cannot
// be read, every page of the file that names the table as its owner.
std::vector<std::uint32_t> data_pages(const jet::DatabaseFile& db, const jet::TableDef& table, std::ostream& err,
                                      bool& damaged) {
  try {
    return db.read_usage_map(table.owned_pages).pages;
  } catch (const Failure& f) {
    if (table.owned_pages.page == 0) return {};
    damaged = true;
    err << "damaged: table " << table.name << ": its page map cannot be read (" << f.description()
        << "); its rows are found by reading every page of the file\n";
    return jet::scan_for_data_pages(db, table.first_page);
  }
}

class SalvagingExport {
 public:
  SalvagingExport(const jet::DatabaseFile& db, const jet::TableDef& table, std::ostream& out, std::ostream& err)
      : db_(db), table_(table), out_(out), err_(err) {}

  // True when every row and value came through.
  bool run() {
    write_header();
    jet::RowSalvageHandlers handlers;
    handlers.bad_page = [&](std::uint32_t page, const std::string& why) {
      lost("page " + std::to_string(page) + " cannot be read (" + why + "); the rows it held are lost");
    };
    handlers.bad_row = [&](const jet::RowLocation& at, const std::string& why) {
      lost(row_name(at) + " cannot be read (" + why + ")");
    };
    handlers.row = [&](const jet::RowView& row) {
      write_row(row);
      return true;
    };
    bool damaged = false;
    const std::vector<std::uint32_t> pages = data_pages(db_, table_, err_, damaged);
    jet::walk_rows_salvaging(db_, table_, pages, handlers);
    return !damaged && losses_ == 0;
  }

  int losses() const { return losses_; }

 private:
  void write_header() {
    line_.clear();
    for (std::size_t i = 0; i < table_.columns.size(); ++i) {
      if (i > 0) line_.push_back(',');
      line_ += table_.columns[i].name;
    }
    line_.push_back('\n');
    out_ << line_;
  }

  void write_row(const jet::RowView& row) {
    std::vector<jet::Value> values;
    try {
      const std::vector<jet::Field> fields = jet::crack_row(db_.version(), table_, row.bytes);
      for (std::size_t i = 0; i < fields.size(); ++i) values.push_back(decode(table_.columns[i], fields[i], row));
    } catch (const Failure& f) {
      lost(row_name(row.location) + " cannot be read (" + f.description() + ")");
      return;
    }
    line_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line_.push_back(',');
      append_csv_value(line_, values[i]);
    }
    line_.push_back('\n');
    out_ << line_;
  }

  // A long value that cannot be read costs only itself: the row is written
  // with it null, as the repair keeps it.
  jet::Value decode(const jet::Column& column, const jet::Field& field, const jet::RowView& row) {
    if (!column.long_value() || !field.present) return jet::decode_field(db_.version(), column, field);
    try {
      return db_.decode_long_value(column, field.bytes);
    } catch (const Failure& f) {
      lost("the value of column '" + column.name + "' in " + row_name(row.location) + " cannot be read (" +
           f.description() + "); written as null");
      return jet::Value{};
    }
  }

  void lost(const std::string& what) {
    ++losses_;
    err_ << "lost: table " << table_.name << ": " << what << '\n';
  }

  const jet::DatabaseFile& db_;
  const jet::TableDef& table_;
  std::ostream& out_;
  std::ostream& err_;
  std::string line_;
  int losses_ = 0;
};

int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return usage_error(kUsage, err);
  return run_guarded(err, kExitUnreadable, [&] {
    jet::DatabaseFile db(args[0]);
    const jet::TableDef table = db.load_table(args[1]);
    SalvagingExport salvage(db, table, out, err);
    if (salvage.run()) return kExitOk;
    out.flush();
    err << "mervane-cli: the table '" << table.name << "' is damaged; every row that could be read was written, "
        << salvage.losses() << " losses are listed above.\n";
    return kExitProblem;
  });
}

const CommandRegistration registered{
    "export", kUsage, "write a table as CSV with a header line", run_export,
    {.description =
         "Writes the table's live rows to standard output as CSV (see CSV below). A damaged table is salvaged "
         "as `repair` salvages it: every row that can be read is written, a memo or OLE value that cannot be "
         "read is written as null, and each row, value or page that could not be read is listed on standard "
         "error (\"lost: table T: ...\"); the exit status is 1 then.",
     .examples = {{"mervane-cli export shop.mdb Customers > customers.csv",
                   "writes the table Customers as CSV into customers.csv."}}}};

}  // namespace
}  // namespace mervane::cli
