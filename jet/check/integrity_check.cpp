// The integrity check. It claims every page for the structure that reaches
// it (header, global usage map, usage-map rows, table definitions, data
// pages, long values, index pages), so a page reached from two places or
// from none shows up, and it compares what it walked with what the usage
// maps say. Each table is checked on its own, and within a table each page,
// row and long value: damage costs only what it touches, and the walk moves
// on. What cannot be read goes into the salvage plan as left out, nulled or
// rebuilt, and into its losses.
#include "jet/check/integrity_check.h"

#include "jet/check/check_context.h"
#include "jet/check/index_check.h"
#include "jet/check/long_value_check.h"
#include "jet/check/page_ledger.h"
#include "jet/check/table_references.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "core/failure.h"
#include "jet/format/index_entry_order.h"
#include "jet/format/row_page_index.h"
#include "jet/format/table_id_columns.h"
#include "jet/format/text_compare.h"
#include "jet/key/index_key.h"
#include "jet/read/page_readers.h"
#include "jet/read/property_blob.h"
#include "jet/read/row_salvage.h"
#include "jet/write/catalog_definition.h"

namespace mervane::jet {
namespace {

using namespace integrity;


bool holds_any_length(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::BigBinary;
}

class Checker : public CheckContext {
 public:
  Checker(const DatabaseFile& db, CheckDepth depth, const TableReadObservers& observers)
      : CheckContext(db, depth, observers) {}

  CheckReport run() {
    if (!check_whole_file()) return std::move(report_);
    for (const CatalogEntry& e : plan().catalog)
      if (e.has_definition() && e.table_page() != kCatalogTableDefPage) check_catalogued_table(e);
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
        leave_out_second_row(e);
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
        for (std::size_t i = next++; i < tables.size(); i = next++) worker.check_table(tables[i]);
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
    if (db_->pages().header().rebuilt) {
      damage("", "page 0 is not a database header, but page 2 is a Jet database's catalog: the header is made anew");
      lose(LossKind::Header, "", "the database header (page 0) was unreadable and is made anew: the database password "
                               "and the creation date it held are lost");
    }
    if (db_->pages().header().database_key_damaged)
      damage("", "the header names a database key, but the pages are not encrypted: the key is damaged and is "
                 "read as none");
    PageLedger(*this).check_global_map();
    if (!check_catalog()) return false;
    restore_table_types();
    repair_table_ids();
    adopt_unnamed_definitions();
    return true;
  }

  // Once every table is checked: what depends on all of them.
  CheckReport settle() {
    if (depth_ == CheckDepth::Full) adopt_stray_data_pages();
    TableReferences(*this).settle_id_references();
    TableReferences(*this).settle_foreign_keys();
    TableReferences(*this).settle_relationships();
    if (depth_ == CheckDepth::Full) PageLedger(*this).check_unowned_pages();
    return std::move(report_);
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


  // --- the catalog ---------------------------------------------------------

  bool check_catalog() {
    CatalogEntry self;
    self.id = kCatalogTableDefPage;
    self.name = std::string(kCatalogName);
    self.type = 1;
    self.flags = 0x80000002U;
    catalog_map_lost_itself_ = !catalog_map_holds_rows();
    const Checker before = *this;
    TableSalvage* catalog = check_table(self);
    if (catalog != nullptr && !catalog_map_lost_itself_ && catalog_map_leaves_out_pages(*catalog)) {
      // Checked again from the start, its rows found by reading the file.
      *this = before;
      catalog_map_lost_itself_ = true;
      catalog = check_table(self);
    }
    if (catalog == nullptr || (catalog->rebuilt_definition && plan().catalog.empty())) {
      damage(self.name, "the catalog cannot be read, so no table of the database can be found");
      return false;
    }
    plan().catalog_readable = true;
    return true;
  }

  // Whether the catalog's indexes point at rows on data pages of the
  // catalog that its page map does not list: the map lost them, and with
  // them the rows of objects (tables among them) the file still holds.
  bool catalog_map_leaves_out_pages(const TableSalvage& catalog) {
    const auto pointed = pointed_at_.find(kCatalogTableDefPage);
    if (pointed == pointed_at_.end()) return false;
    for (std::uint32_t p : pointed->second) {
      if (p >= page_count_ || std::binary_search(catalog.data_pages.begin(), catalog.data_pages.end(), p)) continue;
      const std::vector<std::uint8_t> bytes = page(p);
      if (bytes[0] == page_type::kData && !is_lval_page(bytes) &&
          get_u32(bytes.data() + data_page::kTableDefPage) == kCatalogTableDefPage)
        return true;
    }
    return false;
  }

  // Whether the pages the catalog's page map lists hold any live row, as
  // every catalog's do (its system tables' and containers' rows at the
  // least). A damaged map (zeroed, say) that still reads would otherwise
  // give a catalog of no rows, and a database of no tables, without a word.
  // Where the definition or the map cannot be read, the check of the
  // catalog says so itself.
  bool catalog_map_holds_rows() {
    TableDef t;
    UsageMap owned;
    try {
      t = db_->load_table_def(kCatalogTableDefPage);
      if (t.owned_pages.page == 0) return true;
      owned = db_->read_usage_map(t.owned_pages);
    } catch (const Failure&) {
      return true;
    }
    bool found = false;
    RowSalvageHandlers handlers;
    handlers.bad_page = [](std::uint32_t, const std::string&) {};
    handlers.bad_row = [&](const RowLocation&, const std::string&) { found = true; };
    handlers.row = [&](const RowView&) { return !(found = true); };
    walk_rows_salvaging(*db_, t, owned.pages, handlers);
    return found;
  }

  // Decodes a catalog row the walk found sound.
  void add_catalog_row(const TableDef& objects, const RowView& row, const std::vector<Field>& fields) {
    CatalogEntry e;
    e.location = row.location;
    for (std::size_t i = 0; i < objects.columns.size(); ++i) {
      const Column& c = objects.columns[i];
      const Value v = decode_field(version_, c, fields[i]);
      if (equal_ignoring_case(c.name, "Id")) e.id = static_cast<std::int32_t>(v.integer);
      if (equal_ignoring_case(c.name, "ParentId")) e.parent_id = static_cast<std::int32_t>(v.integer);
      if (equal_ignoring_case(c.name, "Name")) e.name = v.text;
      if (equal_ignoring_case(c.name, "Type")) {
        e.type = static_cast<std::int16_t>(v.integer);
        if (!fields[i].present) typeless_rows_.insert(row.location);
      }
      if (equal_ignoring_case(c.name, "Flags")) e.flags = static_cast<std::uint32_t>(v.integer);
    }
    plan().catalog.push_back(std::move(e));
  }

  void check_catalogued_table(const CatalogEntry& entry) {
    if (plan().tables.count(entry.table_page()) != 0) {
      leave_out_second_row(entry);
      return;
    }
    check_table(entry);
  }

  void leave_out_second_row(const CatalogEntry& entry) {
    damage(entry.name, "its catalog row names the definition at page " + std::to_string(entry.table_page()) +
                           ", which another catalog row names too; this row is left out");
    catalog_salvage().left_out.insert(entry.location);
    lose(LossKind::Row, std::string(kCatalogName), "the catalog row of \"" + entry.name + "\" names the same table as another row",
         make_pointer(entry.location.page, static_cast<std::uint8_t>(entry.location.row)));
  }


  // A table's id is its definition's page, which never reaches the id's
  // high byte: a table row with bits there has a damaged Id. The page in
  // its low bytes is what every reader follows, so the row keeps its table
  // and is given back the id that page means.
  void repair_table_ids() {
    for (CatalogEntry& e : plan().catalog) {
      const std::uint32_t page = e.table_page();
      if (!e.has_definition() || page == 0 || static_cast<std::uint32_t>(e.id) == page) continue;
      damage(e.name, "its catalog row gives it the id " + std::to_string(e.id) +
                         ", which is no definition page; it is given back the id " + std::to_string(page));
      catalog_salvage().repaired_table_ids[e.location] = page;
      e.id = static_cast<std::int32_t>(page);
    }
  }

  // A row whose id is a table's (a page number) but whose Type is not a
  // table's has had its Type damaged when that page holds a definition that
  // reads and that no other row claims: the row is the table's, and it is
  // given back the type of a table. Without this the table, or the
  // catalog's own row, would be lost with a row that still names it.
  void restore_table_types() {
    std::set<std::uint32_t> claimed;
    for (const CatalogEntry& e : plan().catalog)
      if (e.has_definition()) claimed.insert(e.table_page());
    for (CatalogEntry& e : plan().catalog) {
      // A row with no name, or no type to give back (the copy rewrites the
      // type in place), reaches no table: it is left out, and a table it
      // alone named is adopted under a name of its own.
      if (e.has_definition() || !could_be_table_id(e.id) || e.name.empty() || typeless_rows_.count(e.location) != 0)
        continue;
      const std::uint32_t page = e.table_page();
      if (page >= page_count_ || !claimed.insert(page).second || !holds_readable_definition(page)) continue;
      damage(e.name, "its catalog row gives it the type " + std::to_string(e.type) +
                         ", though its id is the page of its table's definition; it is given back the type of a table");
      catalog_salvage().restored_table_types.insert(e.location);
      e.type = 1;
    }
  }

  // A catalog that lost rows may have lost those of tables whose
  // definitions and rows are sound. A user table's definition that no
  // catalog row names, on a page the global usage map has in use (the
  // engine frees a deleted table's pages), is such a table: it is kept
  // under a name of its own, and the loss of its name is listed. Where the
  // catalog lost nothing, such a page is a leftover and stays unowned.
  void adopt_unnamed_definitions() {
    const bool catalog_lost_rows = std::any_of(plan().losses.begin(), plan().losses.end(), [](const Loss& l) {
      return l.table == kCatalogName && (l.kind == LossKind::Row || l.kind == LossKind::Page);
    });
    if (!catalog_lost_rows) return;
    std::set<std::uint32_t> named{kCatalogTableDefPage};
    std::set<std::string> names;
    for (const CatalogEntry& e : plan().catalog) {
      names.insert(folded(e.name));
      if (e.has_definition()) add_definition_pages(e.table_page(), named);
    }
    const std::vector<std::uint32_t> unnamed = unnamed_user_definitions(named);
    // A definition's continuation page can pass for a first page; the
    // first pages claim theirs before any is adopted.
    std::set<std::uint32_t> continuations;
    for (std::uint32_t p : unnamed) {
      std::set<std::uint32_t> chain;
      add_definition_pages(p, chain);
      chain.erase(p);
      continuations.insert(chain.begin(), chain.end());
    }
    for (std::uint32_t p : unnamed)
      if (continuations.count(p) == 0) adopt_definition(p, names);
  }

  // Pages in use, outside `named`, that read as the first page of a user
  // table's definition.
  std::vector<std::uint32_t> unnamed_user_definitions(const std::set<std::uint32_t>& named) {
    std::vector<std::uint32_t> unnamed;
    const tdef::Layout& layout = version_ == JetVersion::Jet3 ? tdef::kJet3 : tdef::kJet4;
    for (std::uint32_t p = kCatalogTableDefPage + 1; p < page_count_; ++p) {
      if (named.count(p) != 0 || free_.count(p) != 0) continue;
      const std::vector<std::uint8_t> bytes = page(p);
      if (bytes[0] != page_type::kTableDef || bytes[1] != 0x01 || bytes[layout.table_type] != tdef::kUserTable) continue;
      try {
        db_->load_table_def(p);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure&) {
        continue;
      }
      unnamed.push_back(p);
    }
    return unnamed;
  }

  static std::string folded(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), fold_ascii);
    return name;
  }

  void add_definition_pages(std::uint32_t first, std::set<std::uint32_t>& pages) const {
    pages.insert(first);
    try {
      for (std::uint32_t p : db_->load_table_def(first).pages) pages.insert(p);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
    }
  }

  void adopt_definition(std::uint32_t page, std::set<std::string>& names) {
    std::string name = "Recovered table " + std::to_string(page);
    for (int n = 2; names.count(folded(name)) != 0; ++n)
      name = "Recovered table " + std::to_string(page) + " (" + std::to_string(n) + ")";
    names.insert(folded(name));
    CatalogEntry e;
    // No catalog row holds it: a place on the header page, which no walk
    // of the catalog's rows meets, tells it apart.
    e.location = RowLocation{0, static_cast<std::uint16_t>(++adopted_)};
    e.id = static_cast<std::int32_t>(page);
    e.name = name;
    e.type = 1;
    damage(name, "no catalog row names the table whose definition is at page " + std::to_string(page) +
                     "; it is kept as \"" + name + "\"");
    lose(LossKind::Name, name, "the catalog row of the table at page " + std::to_string(page) +
                                   " was lost with its name and properties; its rows are kept as \"" + name + "\"");
    plan().catalog.push_back(std::move(e));
  }

  bool holds_readable_definition(std::uint32_t page) const {
    if (page == kCatalogTableDefPage) return catalog_salvage_const().readable;
    try {
      db_->load_table_def(page);
      return true;
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      return false;
    }
  }


  // --- a table -------------------------------------------------------------

  // Checks one table; returns its salvage entry, or nullptr when its
  // definition cannot be read (the table is lost).
  TableSalvage* check_table(const CatalogEntry& entry) {
    const std::string& name = entry.name;
    observer_ = nullptr;
    ++report_.tables_checked;
    TableSalvage& salvage = plan().tables[entry.table_page()];
    salvage.entry = entry;
    TableDef t;
    try {
      t = db_->load_table_def(entry.table_page());
      if (entry.table_page() == kCatalogTableDefPage) require_catalog_columns(t);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      if (entry.table_page() == kCatalogTableDefPage) return check_rebuilt_catalog(salvage, f);
      damage(name, "the table definition cannot be read: " + f.description());
      lose(LossKind::Table, name, "the table \"" + name + "\" is lost: its definition cannot be read");
      return nullptr;
    }
    salvage.readable = true;
    t.name = name;
    return check_definition(std::move(t), salvage);
  }

  // A catalog definition that reads but lacks a column every catalog has
  // (by name and type) is as damaged as one that does not read: a garbled
  // name or type would be copied into the compacted file, whose catalog
  // other readers could then not bind.
  void require_catalog_columns(const TableDef& t) const {
    const StandardDefinition standard = standard_catalog_definition(db_->pages().header());
    for (const Column& needed : standard.def.columns) {
      const bool found = std::any_of(t.columns.begin(), t.columns.end(), [&](const Column& c) {
        return equal_ignoring_case(c.name, needed.name) && c.type == needed.type;
      });
      if (!found)
        throw Failure(errnum::kJetCorrupt, "it has no column " + needed.name + " of the catalog's type");
    }
  }

  // The catalog's definition cannot be read, but every file holds the
  // same one: its rows are read through that, found by reading the file
  // for the data pages that name the catalog, and its indexes rebuilt.
  TableSalvage* check_rebuilt_catalog(TableSalvage& salvage, const Failure& why) {
    const std::string name(kCatalogName);
    damage(name, "the catalog's definition (page 2) cannot be read (" + why.description() +
                     "); the catalog is read through the definition every file holds, its rows found by reading "
                     "the whole file");
    const StandardDefinition standard = standard_catalog_definition(db_->pages().header());
    salvage.readable = true;
    salvage.rebuilt_definition = standard.def;
    salvage.rebuilt_pages = standard.pages;
    claim(kCatalogTableDefPage, "the definition of " + name, name);
    salvage.data_pages = scan_for_data_pages(*db_, kCatalogTableDefPage);
    pages_scanned_ = true;
    const TableDef& t = *salvage.rebuilt_definition;
    std::vector<RowLocation> live = check_rows(t, salvage);
    report_.rows_checked += live.size();
    for (const RealIndex& index : t.real_indexes) salvage.rebuilt_indexes.insert(index.number);
    return &salvage;
  }

  // Rows are read with a fixed column's type size; other readers take the
  // declared length, so a damaged one makes every row unreadable to them.
  void check_fixed_lengths(const TableDef& t) {
    for (const Column& c : t.columns) {
      if (!c.fixed() || c.type == ColumnType::Boolean || fixed_column_size(c) == c.length) continue;
      damage(t.name, "column '" + c.name + "' declares " + std::to_string(c.length) + " bytes, but its type takes " +
                         std::to_string(fixed_column_size(c)) + "; the definition is written with " +
                         std::to_string(fixed_column_size(c)));
    }
  }

  // A column number or a variable column's slot past every column the table
  // ever had is garbled; the reader gave it the one that was free. Where
  // deleted columns left more than one free, the reader's pick is a guess,
  // and the column's values may come through wrong: a loss.
  void check_column_places(const TableDef& t) {
    for (const TableDefOffsets::ColumnPlace& p : t.offsets.column_places)
      for (const Column& c : t.columns) {
        if (c.number != p.column_number) continue;
        const bool number = c.number != p.stored_number;
        const bool slot = !c.fixed() && c.var_index != p.stored_var_index;
        if (!number && !slot) continue;
        const std::string what =
            number ? "has the number " + std::to_string(p.stored_number) + ", past every column the table has had; it is "
                         "read as column " + std::to_string(c.number)
                   : "names slot " + std::to_string(p.stored_var_index) + " of its rows' variable columns, past every "
                         "column the table has had; it is read from slot " + std::to_string(c.var_index);
        const std::string message = "column '" + c.name + "' " + what;
        if (!p.guessed) {
          damage(t.name, message + ", the one free, and the definition is written so");
          continue;
        }
        damage(t.name, message + ", the lowest of several free, and the definition is written so");
        lose(LossKind::Value, t.name, message + ", the lowest of several free, which may not be its own: its values "
                                      "may have come through empty or wrong");
      }
  }

  TableSalvage* check_definition(TableDef t, TableSalvage& salvage) {
    const std::string name = t.name;
    observer_ = observers_ && depth_ == CheckDepth::Full ? observers_(t) : nullptr;
    for (const LogicalIndex& li : t.logical_indexes)
      if (li.related_table_page != 0) foreign_keys_.push_back({name, li.name, li.related_table_page});
    for (std::uint32_t p : t.pages) claim(p, "the definition of " + name, name);
    check_fixed_lengths(t);
    check_column_places(t);
    find_data_pages(t, salvage);
    if (depth_ == CheckDepth::PlanOfASoundFile && !shapes_the_plan_of_a_sound_file(t)) return &salvage;
    UsageMap free_space;
    if (read_map(name, "the free-space map of " + name, t.free_space_pages, free_space))
      for (std::uint32_t p : free_space.pages)
        if (!std::binary_search(salvage.data_pages.begin(), salvage.data_pages.end(), p)) {
          tidy(name, "its free-space map lists page " + std::to_string(p) + ", which the table does not own");
          free_listed_[t.first_page].insert(p);
        }
    std::vector<RowLocation> live = check_rows(t, salvage);
    report_.rows_checked += live.size();
    if (live.size() < t.row_count) rows_short_[t.first_page] = {t.row_count - live.size(), t.row_count, live.size()};
    if (live.size() != t.row_count)
      tidy(name, "the stored row count is " + std::to_string(t.row_count) + " but " + std::to_string(live.size()) +
                     " rows are live");
    if (pages_scanned_ && live.size() < t.row_count)
      lose(LossKind::Page, name, "the page map of table \"" + name + "\" cannot be read and its rows were found by "
                                 "reading the whole file: " + std::to_string(live.size()) + " rows were found where it counts " +
                                 std::to_string(t.row_count) + "; the others are lost");
    for (const RealIndex& index : t.real_indexes) IndexCheck(*this).check_index(t, index, live, salvage);
    IndexCheck(*this).check_rebuilt_unique_indexes(t, salvage);
    return &salvage;
  }

  // The tables whose rows a sound file's plan is made of: the catalog, the
  // tables of ids (rows naming objects long gone are left out) and the
  // relationships (which go with a lost table).
  bool shapes_the_plan_of_a_sound_file(const TableDef& t) {
    return t.first_page == kCatalogTableDefPage || !TableReferences(*this).id_columns_of(t).empty() ||
           equal_ignoring_case(t.name, "MSysRelationships");
  }

  void find_data_pages(const TableDef& t, TableSalvage& salvage) {
    pages_scanned_ = false;
    UsageMap owned;
    const bool readable = read_map(t.name, "the page map of " + t.name, t.owned_pages, owned);
    const bool catalog_lost_itself = t.first_page == kCatalogTableDefPage && catalog_map_lost_itself_;
    if ((readable || t.owned_pages.page == 0) && !catalog_lost_itself) {
      salvage.data_pages = owned.pages;
      return;
    }
    salvage.data_pages = scan_for_data_pages(*db_, t.first_page);
    pages_scanned_ = true;
    if (catalog_lost_itself)
      damage(t.name, "its page map is damaged: it lists no page that holds a row, as every catalog's does, or "
                     "leaves out pages its indexes point at");
    damage(t.name, "its rows are found by reading every page of the file for pages that name the table (" +
                       std::to_string(salvage.data_pages.size()) + " found)");
  }

  // Walks the rows, judging each; returns the live rows that come through,
  // sorted.
  std::vector<RowLocation> check_rows(const TableDef& t, TableSalvage& salvage) {
    std::vector<RowLocation> live;
    key_sums_.assign(t.real_indexes.size(), KeySum{});
    keyed_columns_.assign(t.columns.size(), false);
    for (const RealIndex& index : t.real_indexes)
      for (const IndexColumn& c : index.columns)
        for (std::size_t i = 0; i < t.columns.size(); ++i)
          if (t.columns[i].number == c.column_number) keyed_columns_[i] = true;
    const bool catalog = t.first_page == kCatalogTableDefPage;
    catalog_keys_.clear();
    const bool relationships = equal_ignoring_case(t.name, "MSysRelationships");
    lval_owner_ = "the long values of " + t.name;
    const std::vector<std::size_t> id_columns = TableReferences(*this).id_columns_of(t);
    PageSet lval_pages(page_count_);
    std::size_t overflow_rows = 0;
    RowSalvageHandlers handlers;
    handlers.bad_page = [&](std::uint32_t p, const std::string& why) {
      damage(t.name, "its page map lists page " + std::to_string(p) + ", which cannot be read as one of its data pages: " + why);
      lose(LossKind::Page, t.name, "page " + std::to_string(p) + " of table \"" + t.name + "\" cannot be read (" + why +
                       "); the rows it held are lost");
    };
    handlers.bad_row = [&](const RowLocation& at, const std::string& why) { leave_out(t, salvage, at, why); };
    // A page is claimed once for all its rows.
    const std::string rows_owner = "the rows of " + t.name;
    std::optional<std::uint32_t> claimed_page;
    std::vector<Field> fields;
    handlers.row = [&](const RowView& row) {
      if (claimed_page != row.location.page) {
        claim(row.location.page, rows_owner, t.name);
        claimed_page = row.location.page;
      }
      if (row.stored_at != row.location) ++overflow_rows;
      try {
        crack_row_into(version_, t, row.bytes, fields);
        check_fixed_values(t, fields);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure& f) {
        leave_out(t, salvage, row.location, f.description());
        return true;
      }
      if (catalog && repeats_a_catalog_key(t, row.location, fields)) return true;
      LongValueCheck(*this).check_long_values(t, salvage, row.location, fields, lval_pages);
      IndexCheck(*this).add_keys(t, row.location, fields);
      live.push_back(row.location);
      if (catalog) add_catalog_row(t, row, fields);
      if (!id_columns.empty()) TableReferences(*this).record_ids(t, row.location, fields, id_columns);
      if (relationships) TableReferences(*this).record_relationship(t, row.location, fields);
      return true;
    };
    walk_rows_salvaging(*db_, t, salvage.data_pages, handlers);
    if (overflow_rows > 0)
      tidy(t.name, std::to_string(overflow_rows) + " rows live away from their slots (overflow rows; a compaction brings them home)");
    if (!adopting_) LongValueCheck(*this).check_long_value_maps(t, lval_pages);
    if (!std::is_sorted(live.begin(), live.end())) std::sort(live.begin(), live.end());
    return live;
  }

  // Two catalog rows with one key in a unique index (one id twice, or one
  // name twice in a folder) cannot both stand: the engine finds objects
  // through those indexes, and the copy rebuilds them. Pages of another
  // database in place of some of this one's (cross-linked clusters) bring
  // in such rows, its containers first of all. The row read first is kept;
  // the other is left out and listed.
  bool repeats_a_catalog_key(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields) {
    std::vector<Value> values(t.columns.size());
    std::string name;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      if (keyed_columns_[i]) values[i] = IndexCheck(*this).keyed_value(t.columns[i], fields[i]);
      if (equal_ignoring_case(t.columns[i].name, "Name"))
        name = IndexCheck(*this).keyed_value(t.columns[i], fields[i]).text;
    }
    // Exact keys only: near keys of names the engine orders by tables we
    // lack can meet where the real keys differ, and a sound catalog must
    // lose nothing to that (its indexes keep their stored keys).
    std::vector<std::pair<int, std::vector<std::uint8_t>>> keys;
    for (const RealIndex& index : t.real_indexes) {
      if (!(index.flags & index_flag::kUnique) || !key_has_no_null(t, index, values)) continue;
      std::optional<std::vector<std::uint8_t>> key = index_key(keys_, t, index, values);
      if (!key) continue;
      if (catalog_keys_[index.number].count(*key) == 0) {
        keys.emplace_back(index.number, std::move(*key));
        continue;
      }
      TableReferences(*this).leave_out_catalog_row(
          name, at, "has the key of an earlier row in the unique index " + IndexCheck(*this).index_name(t, index) +
                        " (the same id, or the same name in the same folder)");
      return true;
    }
    for (auto& [number, key] : keys) catalog_keys_[number].insert(std::move(key));
    return false;
  }

  void leave_out(const TableDef& t, TableSalvage& salvage, const RowLocation& at, const std::string& why) {
    damage(t.name, row_name(at) + " does not parse: " + why);
    salvage.left_out.insert(at);
    lose(LossKind::Row, t.name, row_name(at) + " of table \"" + t.name + "\" cannot be read (" + why + "); the row is lost",
         make_pointer(at.page, static_cast<std::uint8_t>(at.row)));
  }

  // Text and binary values take any length; the other kinds are decoded to
  // see that they hold the bytes their type needs. A column kept in the
  // rows' fixed part is cut by the reader to its type's size already.
  void check_fixed_values(const TableDef& t, const std::vector<Field>& fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const Column& column = t.columns[c];
      if (fields[c].present && !column.fixed() && !column.long_value() && !holds_any_length(column.type))
        decode_field(version_, column, fields[c]);
    }
  }

  // --- data pages a page map leaves out ------------------------------------

  // A data page names its table (the definition's page) in its header. One
  // in use that no page map lists, though it names a table of the catalog
  // and holds live rows, may have been lost by that table's map (zeroed or
  // garbled): settle_stray_pages tells when it was. Its rows are then the
  // table's, and a repair brings them back, with the table's indexes
  // rebuilt to hold them. Pages the global usage
  // map has free are a deleted table's leftovers, whose definition page a
  // later table may have taken, and pages of no live row hold nothing to
  // bring back: both stay unowned. The catalog's lost pages are read back
  // before any table is found through it (check_catalog); any found only
  // here cannot be, and are listed as lost.
  void adopt_stray_data_pages() {
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::size_t>>> stray;  // (page, live slots) by table
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t p = 1; p < page_count_; ++p) {
      if (owner_[p] != -1 || free_.count(p) != 0) continue;
      db_->pages().read_page(p, bytes);
      if (bytes[0] != page_type::kData || is_lval_page(bytes)) continue;
      const std::uint32_t table = get_u32(bytes.data() + data_page::kTableDefPage);
      const auto found = plan().tables.find(table);
      if (found == plan().tables.end() || !found->second.readable) continue;
      if (const std::size_t live = live_slots(bytes, p); live > 0) stray[table].emplace_back(p, live);
    }
    for (const auto& [table, pages] : stray) settle_stray_pages(table, pages);
  }

  // The engine leaves pages it took out of a map with rows on them that it
  // no longer counts, and those rows must not come back. Pages the table's
  // own indexes point at, or that its free-space map lists, are its lost
  // pages. The others are too where the table's count lacks at least the
  // rows they hold; where it lacks fewer, some of them may be, and cannot
  // be told from the rest: they are listed as lost.
  void settle_stray_pages(std::uint32_t table, const std::vector<std::pair<std::uint32_t, std::size_t>>& pages) {
    const auto pointed = pointed_at_.find(table);
    const auto listed = free_listed_.find(table);
    auto known = [&](std::uint32_t p) {
      return (pointed != pointed_at_.end() && pointed->second.count(p) != 0) ||
             (listed != free_listed_.end() && listed->second.count(p) != 0);
    };
    std::vector<std::uint32_t> adopt, rest;
    std::size_t adopted_rows = 0, rest_rows = 0;
    for (const auto& [p, live] : pages) {
      if (known(p)) {
        adopt.push_back(p);
        adopted_rows += live;
      } else {
        rest.push_back(p);
        rest_rows += live;
      }
    }
    const auto short_by = rows_short_.find(table);
    const std::size_t lacking =
        short_by == rows_short_.end() ? 0 : short_by->second.by - std::min(short_by->second.by, adopted_rows);
    if (!rest.empty() && rest_rows <= lacking) {
      adopt.insert(adopt.end(), rest.begin(), rest.end());
      std::sort(adopt.begin(), adopt.end());
      rest.clear();
    }
    if (table == kCatalogTableDefPage) {
      if (!adopt.empty()) report_lost_catalog_pages(adopt);
      return;
    }
    if (!adopt.empty()) adopt_pages(plan().tables.at(table), adopt);
    if (rest.empty() || lacking == 0) return;
    RowsShort rows = short_by->second;
    rows.found += adopted_rows;
    report_unclaimed_pages(plan().tables.at(table), rest, rest_rows, rows);
  }

  std::size_t live_slots(std::span<const std::uint8_t> bytes, std::uint32_t p) const {
    try {
      const std::vector<RowSlot> slots = read_row_slots_salvaging(version_, bytes, p);
      return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const RowSlot& s) { return !s.deleted; }));
    } catch (const Failure&) {
      return 0;
    }
  }

  void report_unclaimed_pages(const TableSalvage& salvage, const std::vector<std::uint32_t>& pages,
                              std::size_t live_slots, const RowsShort& rows) {
    const std::string& name = salvage.entry.name;
    damage(name, "it counts " + std::to_string(rows.counted) + " rows but " + std::to_string(rows.found) +
                     " are found, and data pages that name it hold " + std::to_string(live_slots) +
                     " live rows its page map does not list (" + join_pages(pages) +
                     "), which cannot be told from rows the engine left behind");
    lose(LossKind::Page, name, "table \"" + name + "\" counts " + std::to_string(rows.counted) + " rows but " +
                                   std::to_string(rows.found) + " were found; pages " + join_pages(pages) +
                                   ", which its page map does not list, may hold the others, and are left out");
  }

  void report_lost_catalog_pages(const std::vector<std::uint32_t>& pages) {
    const std::string name(kCatalogName);
    damage(name, "its page map leaves out data pages that name it and hold live rows: " + join_pages(pages));
    lose(LossKind::Page, name, "the catalog's page map leaves out data pages that hold catalog rows (" + join_pages(pages) +
                                   "); the objects those rows name are lost, but for tables kept under names of their own");
  }

  void adopt_pages(TableSalvage& salvage, const std::vector<std::uint32_t>& pages) {
    TableDef t;
    try {
      t = salvage.rebuilt_definition ? *salvage.rebuilt_definition : db_->load_table_def(salvage.entry.table_page());
    } catch (const Failure&) {
      return;
    }
    t.name = salvage.entry.name;
    observer_ = nullptr;
    damage(t.name, "its page map leaves out " + std::to_string(pages.size()) + " data pages that name the table and "
                   "hold live rows (" + join_pages(pages) + "); their rows are brought back and its indexes rebuilt");
    TableSalvage adopted = salvage;
    adopted.data_pages = pages;
    adopting_ = true;
    const std::vector<RowLocation> live = check_rows(t, adopted);
    adopting_ = false;
    report_.rows_checked += live.size();
    std::vector<std::uint32_t> all;
    std::merge(salvage.data_pages.begin(), salvage.data_pages.end(), pages.begin(), pages.end(), std::back_inserter(all));
    adopted.data_pages = std::move(all);
    for (const RealIndex& index : t.real_indexes) adopted.rebuilt_indexes.insert(index.number);
    salvage = std::move(adopted);
    IndexCheck(*this).check_rebuilt_unique_indexes(t, salvage);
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
