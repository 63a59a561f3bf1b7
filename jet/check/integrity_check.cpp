// The integrity check. It claims every page for the structure that reaches
// it (header, global usage map, usage-map rows, table definitions, data
// pages, long values, index pages), so a page reached from two places or
// from none shows up, and it compares what it walked with what the usage
// maps say. Each table is checked on its own, and within a table each page,
// row and long value: damage costs only what it touches, and the walk moves
// on. What cannot be read goes into the salvage plan as left out, nulled or
// rebuilt, and into its losses.
//
// The check, in order, each step in a part of its own over one shared
// context (check_context.h: the findings, the losses, the owner of every
// page):
//   1. The whole file. The header is claimed and judged (a file cut short,
//      a header made anew, a damaged database key); the global usage map
//      is read for the pages it has free (page_ledger.h).
//   2. The catalog. Its definition and rows are read, its table ids and
//      types repaired, and definitions no catalog row names adopted
//      (catalog_check.h).
//   3. Every table the catalog names, on one thread or shared among
//      several: its definition, data pages and rows (table_check.h), each
//      row's long values (long_value_check.h) and index keys, then its
//      indexes (index_check.h); the ids and relationships its rows hold
//      are recorded (table_references.h). A second catalog row naming the
//      same table is left out.
//   4. Stray data pages. Pages in use that no page map lists, naming a
//      table and holding live rows, are given back to the table that lost
//      them (stray_data_pages.h; the full check only).
//   5. References. Rows naming tables or objects that are lost, and
//      foreign keys to tables that are gone, go with them
//      (table_references.h).
//   6. Pages owned by nothing, and pages in use the global map has free
//      (page_ledger.h; the full check only).
// The parts call one another downwards only: the catalog reads tables
// through table_check.h, which hands rows to the long values, indexes and
// references; the stray pages read rows and indexes; none calls back.
#include "jet/check/integrity_check.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <vector>

#include "core/failure.h"
#include "jet/check/catalog_check.h"
#include "jet/check/check_context.h"
#include "jet/check/page_ledger.h"
#include "jet/check/stray_data_pages.h"
#include "jet/check/table_check.h"
#include "jet/check/table_references.h"

namespace mervane::jet {
namespace {

using namespace integrity;

class Checker : public CheckContext {
 public:
  Checker(const DatabaseFile& db, CheckDepth depth, const TableReadObservers& observers)
      : CheckContext(db, depth, observers) {}

  CheckReport run() {
    if (!check_whole_file()) return std::move(report_);
    for (const CatalogEntry& e : plan().catalog)
      if (e.has_definition() && e.table_page() != kCatalogTableDefPage) CatalogCheck(*this).check_catalogued_table(e);
    return settle();
  }

  // The same check with the catalogued tables shared among checkers, one
  // per handle, each a copy of this one reading the same file through its
  // handle; their findings are gathered here, in no particular order.
  CheckReport run_on(const std::vector<const DatabaseFile*>& handles) {
    if (!check_whole_file()) return std::move(report_);
    std::vector<CatalogEntry> tables;
    std::set<std::uint32_t> named;
    for (const CatalogEntry& e : plan().catalog) {
      if (!e.has_definition() || e.table_page() == kCatalogTableDefPage) continue;
      if (named.insert(e.table_page()).second)
        tables.push_back(e);
      else
        CatalogCheck(*this).leave_out_second_row(e);
    }
    std::vector<Checker> workers;
    for (const DatabaseFile* handle : handles) {
      workers.push_back(*this);
      workers.back().db_ = handle;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::future<void>> done;
    for (Checker& worker : workers)
      done.push_back(std::async(std::launch::async, [&worker, &tables, &next] {
        for (std::size_t i = next++; i < tables.size(); i = next++) TableCheck(worker).check_table(tables[i]);
      }));
    for (std::future<void>& d : done) d.wait();
    for (std::future<void>& d : done) d.get();  // the first failure, if any, is the one told
    const Checker baseline = *this;
    for (const Checker& worker : workers) absorb(worker, baseline);
    return settle();
  }

 private:
  // The header, the global usage map and the catalog: what every table's
  // check stands on. False when no table can be found.
  bool check_whole_file() {
    claim(0, "the header", "");
    const std::uint64_t tail = db_->pages().file_size() % db_->pages().page_size();
    if (tail != 0)
      damage("", "the file ends inside page " + std::to_string(page_count_) + " (" + std::to_string(tail) +
                     " bytes of a " + std::to_string(db_->pages().page_size()) + "-byte page): it was cut short");
    plan().header = plan_header(db_->pages().header());
    if (plan().header.made_anew) {
      damage("", "page 0 is not a database header, but page 2 is a Jet database's catalog: the header is made anew");
      lose(LossKind::Header, "", "the database header (page 0) was unreadable and is made anew: the database password "
                               "and the creation date it held are lost");
    }
    if (plan().header.key_dropped)
      damage("", "the header names a database key, but the pages are not encrypted: the key is damaged and is "
                 "read as none");
    PageLedger(*this).check_global_map();
    if (!CatalogCheck(*this).check_catalog()) return false;
    CatalogCheck(*this).restore_table_types();
    CatalogCheck(*this).repair_table_ids();
    CatalogCheck(*this).adopt_unnamed_definitions();
    return true;
  }

  // Once every table is checked: what depends on all of them.
  CheckReport settle() {
    if (plan().header.made_anew && plan().header.version == JetVersion::Jet4) plan_ace_header();
    if (depth_ == CheckDepth::Full) StrayDataPages(*this).adopt_stray_data_pages();
    TableReferences(*this).settle_id_references();
    TableReferences(*this).settle_foreign_keys();
    TableReferences(*this).settle_relationships();
    if (depth_ == CheckDepth::Full) PageLedger(*this).check_unowned_pages();
    return std::move(report_);
  }

  // A header made anew for a Jet 4 file is an ACE one where the catalog and
  // the tables' columns show the file is (the pages are the same).
  void plan_ace_header() {
    std::vector<ColumnType> types;
    for (const auto& [page, salvage] : plan().tables) {
      if (!salvage.readable) continue;
      try {
        for (const Column& c : db_->load_table_def(page).columns) types.push_back(c.type);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure&) {
        // The check judged it readable; a definition made in its place has no ACE columns.
      }
    }
    plan().header.ace_version = ace_version_shown(plan().catalog, plan().header.sort_order, types);
  }

  // Takes in what `worker`, a copy of `baseline` (this checker before the
  // tables were shared out), found in the tables it checked. A page both
  // this checker and the worker claim for different owners is owned twice.
  void absorb(const Checker& worker, const Checker& baseline) {
    for (std::uint32_t p = 0; p < page_count_; ++p)
      if (worker.owner_[p] != baseline.owner_[p]) claim(p, worker.owner_names_[worker.owner_[p]], "");
    auto append_new = [](auto& to, const auto& from, std::size_t before) {
      to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(before), from.end());
    };
    append_new(report_.findings, worker.report_.findings, baseline.report_.findings.size());
    append_new(plan().losses, worker.report_.salvage.losses, baseline.report_.salvage.losses.size());
    append_new(foreign_keys_, worker.foreign_keys_, baseline.foreign_keys_.size());
    append_new(relationship_rows_, worker.relationship_rows_, baseline.relationship_rows_.size());
    for (const auto& [page, salvage] : worker.report_.salvage.tables) plan().tables.emplace(page, salvage);
    for (const auto& [page, rows] : worker.id_rows_) id_rows_.emplace(page, rows);
    for (const auto& [table, pages] : worker.pointed_at_) pointed_at_[table].insert(pages.begin(), pages.end());
    for (const auto& [table, short_by] : worker.rows_short_) rows_short_[table] = short_by;
    for (const auto& [table, pages] : worker.free_listed_) free_listed_[table].insert(pages.begin(), pages.end());
    plan().text_keys_letters_apart = plan().text_keys_letters_apart || worker.report_.salvage.text_keys_letters_apart;
    report_.tables_checked += worker.report_.tables_checked - baseline.report_.tables_checked;
    report_.rows_checked += worker.report_.rows_checked - baseline.report_.rows_checked;
  }




};

}  // namespace

bool CheckReport::sound() const { return damage_count() == 0; }

std::size_t CheckReport::damage_count() const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.severity == Severity::Damage; }));
}

std::size_t CheckReport::tidy_count() const { return findings.size() - damage_count(); }

CheckReport check_integrity(const DatabaseFile& db, CheckDepth depth, const TableReadObservers& observers) {
  return Checker(db, depth, observers).run();
}

CheckReport check_integrity_on_threads(const DatabaseFile& db, unsigned threads, const TableReadObservers& observers) {
  std::vector<std::unique_ptr<DatabaseFile>> handles;
  std::vector<const DatabaseFile*> workers{&db};
  for (unsigned i = 1; i < threads; ++i) {
    std::unique_ptr<DatabaseFile> handle;
    try {
      handle = std::make_unique<DatabaseFile>(db.pages().path());
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      break;  // no other open to be had (out of handles, say): fewer threads
    }
    // Only another open of this very file may share its check.
    if (!handle->pages().same_file_as(db.pages())) break;
    handle->observe_fetches(db.pages().fetch_observer());
    workers.push_back(handle.get());
    handles.push_back(std::move(handle));
  }
  if (workers.size() < 2) return check_integrity(db, CheckDepth::Full, observers);
  CheckReport report = Checker(db, CheckDepth::Full, observers).run_on(workers);
  if (report.clean()) return report;
  // The single thread's judgement stands, and what it reads is told anew.
  return check_integrity(db, CheckDepth::Full, observers);
}

}  // namespace mervane::jet
