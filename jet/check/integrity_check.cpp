// The integrity check. It claims every page for the structure that reaches
// it (header, global usage map, usage-map rows, table definitions, data
// pages, long values, index pages), so a page reached from two places or
// from none shows up, and it compares what it walked with what the usage
// maps say. Each table is checked on its own, and within a table each page,
// row and long value: damage costs only what it touches, and the walk moves
// on. What cannot be read goes into the salvage plan as left out, nulled or
// rebuilt, and into its losses.
#include "jet/check/integrity_check.h"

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

std::string join_pages(const std::vector<std::uint32_t>& pages) {
  std::string out;
  std::size_t shown = 0;
  for (std::uint32_t p : pages) {
    if (shown == 8) {
      out += " and " + std::to_string(pages.size() - shown) + " more";
      break;
    }
    out += (out.empty() ? "" : ", ") + std::to_string(p);
    ++shown;
  }
  return out;
}

std::string row_name(const RowLocation& at) {
  return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
}

// An order-free sum over an index's entries, each (key, row) hashed: the
// sum of the entries the rows call for equals the sum of those stored when
// every stored key is the key of its row. Memory stays one number an index.
std::uint64_t entry_hash(std::span<const std::uint8_t> key, const RowLocation& row) {
  std::uint64_t h = 0xCBF29CE484222325ULL ^ row.packed();
  for (std::uint8_t b : key) h = (h ^ b) * 0x100000001B3ULL;
  h ^= h >> 31;
  return h * 0x9E3779B97F4A7C15ULL;
}

struct KeySum {
  bool computable = true;  // every row's key could be computed
  std::uint64_t from_rows = 0;
  std::uint64_t from_rows_apart = 0;  // the same keys with KeyContext::letters_apart
};

// Tallies an index's entries as the walk hands them out, so that no index
// is held in memory: entries out of order, entries pointing at no live row,
// rows listed twice, live rows never listed. `live` is sorted. Entries of
// rows the salvage leaves out are passed over: a compaction drops them.
class IndexEntryTally {
 public:
  IndexEntryTally(const std::vector<RowLocation>& live, const std::set<RowLocation>& left_out)
      : live_(live), left_out_(left_out), listed_(live.size(), false), rows_(live.size(), [&live](std::size_t i) { return live[i]; }) {}

  void add(const IndexEntry& e) {
    if (left_out_.count(e.row) != 0) return;
    stored_sum_ += entry_hash(e.key, e.row);
    if (has_previous_ && index_entry_before(e.key, e.row, previous_key_, previous_row_)) ++out_of_order_;
    if (const std::optional<std::size_t> i = rows_.find(e.row, [this](std::size_t n) { return live_[n]; })) {
      if (listed_[*i]) ++duplicates_;
      listed_[*i] = true;
    } else {
      ++dangling_;
      if (!listed_dead_.insert(e.row).second) ++duplicates_;
    }
    previous_key_ = e.key;
    previous_row_ = e.row;
    has_previous_ = true;
  }

  std::size_t out_of_order() const { return out_of_order_; }
  std::size_t dangling() const { return dangling_; }
  const std::set<RowLocation>& dangling_rows() const { return listed_dead_; }
  std::size_t duplicates() const { return duplicates_; }
  std::size_t missing() const { return static_cast<std::size_t>(std::count(listed_.begin(), listed_.end(), false)); }
  std::uint64_t stored_sum() const { return stored_sum_; }

 private:
  const std::vector<RowLocation>& live_;
  const std::set<RowLocation>& left_out_;
  std::vector<bool> listed_;             // per live row
  RowPageIndex rows_;                    // finds an entry's row in live_
  std::set<RowLocation> listed_dead_;    // entries pointing at no live row
  bool has_previous_ = false;
  std::vector<std::uint8_t> previous_key_;
  RowLocation previous_row_;
  std::size_t out_of_order_ = 0, dangling_ = 0, duplicates_ = 0;
  std::uint64_t stored_sum_ = 0;
};

// The pages a table's long values lie on: a bit per page of the file, for
// the look-up every piece of every value makes, and the pages in the order
// they came. Pages past the file's end never come: no piece is read there.
class PageSet {
 public:
  explicit PageSet(std::uint32_t page_count) : page_count_(page_count) {}

  bool contains(std::uint32_t page) const { return page < bits_.size() && bits_[page]; }
  // False when the page was there already.
  bool insert(std::uint32_t page) {
    if (contains(page)) return false;
    if (bits_.empty()) bits_.assign(std::max(page_count_, page + 1), false);  // a table without long values needs none
    if (page >= bits_.size()) bits_.resize(static_cast<std::size_t>(page) + 1, false);
    bits_[page] = true;
    pages_.push_back(page);
    return true;
  }
  std::vector<std::uint32_t> ascending() const {
    std::vector<std::uint32_t> sorted = pages_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  std::uint32_t page_count_;
  std::vector<bool> bits_;
  std::vector<std::uint32_t> pages_;
};

bool holds_any_length(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::Binary || type == ColumnType::BigBinary;
}

struct RelationshipRow {
  RowLocation at;
  std::vector<std::string> tables;  // szObject, szReferencedObject
};

struct ForeignKey {
  std::string table, index;
  std::uint32_t related_page = 0;
};

// The id values a row of a table of ids holds, per id column.
struct IdRow {
  RowLocation at;
  std::vector<std::int64_t> ids;  // one per id column; 0 where null
};

// A table whose live rows come to fewer than its definition counts.
struct RowsShort {
  std::size_t by = 0, counted = 0, found = 0;
};

class Checker {
 public:
  Checker(const DatabaseFile& db, CheckDepth depth, const TableReadObservers& observers)
      : db_(&db),
        depth_(depth),
        observers_(observers),
        version_(db.version()),
        page_count_(db.pages().page_count()),
        owner_(page_count_, -1),
        keys_(KeyContext::of(db.pages().header())),
        keys_apart_(keys_) {
    keys_apart_.letters_apart = true;
  }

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
    check_global_map();
    if (!check_catalog()) return false;
    restore_table_types();
    repair_table_ids();
    adopt_unnamed_definitions();
    return true;
  }

  // Once every table is checked: what depends on all of them.
  CheckReport settle() {
    if (depth_ == CheckDepth::Full) adopt_stray_data_pages();
    settle_id_references();
    settle_foreign_keys();
    settle_relationships();
    if (depth_ == CheckDepth::Full) check_unowned_pages();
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

  SalvagePlan& plan() { return report_.salvage; }

  void damage(const std::string& table, const std::string& message) {
    report_.findings.push_back({Severity::Damage, table, message});
  }
  void tidy(const std::string& table, const std::string& message) {
    report_.findings.push_back({Severity::Tidy, table, message});
  }
  void lose(LossKind kind, const std::string& table, const std::string& description,
            std::optional<std::uint32_t> record = {}) {
    plan().losses.push_back({kind, errnum::kJetCorrupt, table, description, record});
  }

  int owner_id(const std::string& owner) {
    auto it = owner_ids_.find(owner);
    if (it != owner_ids_.end()) return it->second;
    owner_names_.push_back(owner);
    return owner_ids_[owner] = static_cast<int>(owner_names_.size() - 1);
  }

  // Records that `owner` uses `page`; false when the page cannot be its.
  bool claim(std::uint32_t page, const std::string& owner, const std::string& table) {
    if (page >= page_count_) {
      damage(table, owner + " refers to page " + std::to_string(page) + ", past the end of the file (" +
                        std::to_string(page_count_) + " pages)");
      return false;
    }
    const int id = owner_id(owner);
    if (owner_[page] == -1) {
      owner_[page] = id;
      return true;
    }
    if (owner_[page] == id) return true;
    damage(table, "page " + std::to_string(page) + " is owned twice: by " + owner_names_[owner_[page]] + " and by " + owner);
    return false;
  }

  std::vector<std::uint8_t> page(std::uint32_t number) { return db_->pages().read_page(number); }

  void check_global_map() {
    try {
      const UsageMap map = db_->global_usage_map();
      claim(kGlobalUsageMapPage, "the global usage map", "");
      for (std::uint32_t p : map.map_pages) claim(p, "the global usage map", "");
      for (std::uint32_t p : map.invalid_map_pages)
        tidy("", "the global usage map has an entry naming page " + std::to_string(p) +
                     ", past the end of the file (the engine leaves such entries)");
      for (std::uint32_t p : map.pages)
        if (p < page_count_) free_.insert(p);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      damage("", "the global usage map (page 1) cannot be read (a compaction rebuilds it): " + f.description());
    }
  }

  // Reads a usage map and claims the pages that hold it. False when there
  // is no map or it cannot be read (then reported as damage).
  bool read_map(const std::string& table, const std::string& what, UsageMapPointer where, UsageMap& out) {
    out = UsageMap{};
    if (where.page == 0) return false;  // no map: the definition leaves the pointer empty
    try {
      out = db_->read_usage_map(where);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      damage(table, what + " cannot be read: " + f.description());
      return false;
    }
    claim(where.page, "the usage-map rows", table);
    for (std::uint32_t p : out.map_pages) claim(p, what, table);
    if (!out.invalid_map_pages.empty()) {
      damage(table, what + " names pages past the end of the file: " + join_pages(out.invalid_map_pages));
      return false;
    }
    return true;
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

  TableSalvage& catalog_salvage() { return plan().tables.at(kCatalogTableDefPage); }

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

  const TableSalvage& catalog_salvage_const() const { return report_.salvage.tables.at(kCatalogTableDefPage); }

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
    for (const RealIndex& index : t.real_indexes) check_index(t, index, live, salvage);
    check_rebuilt_unique_indexes(t, salvage);
    return &salvage;
  }

  // The tables whose rows a sound file's plan is made of: the catalog, the
  // tables of ids (rows naming objects long gone are left out) and the
  // relationships (which go with a lost table).
  bool shapes_the_plan_of_a_sound_file(const TableDef& t) {
    return t.first_page == kCatalogTableDefPage || !id_columns_of(t).empty() ||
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
    const std::vector<std::size_t> id_columns = id_columns_of(t);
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
      check_long_values(t, salvage, row.location, fields, lval_pages);
      add_keys(t, row.location, fields);
      live.push_back(row.location);
      if (catalog) add_catalog_row(t, row, fields);
      if (!id_columns.empty()) record_ids(t, row.location, fields, id_columns);
      if (relationships) record_relationship(t, row.location, fields);
      return true;
    };
    walk_rows_salvaging(*db_, t, salvage.data_pages, handlers);
    if (overflow_rows > 0)
      tidy(t.name, std::to_string(overflow_rows) + " rows live away from their slots (overflow rows; a compaction brings them home)");
    if (!adopting_) check_long_value_maps(t, lval_pages);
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
      if (keyed_columns_[i]) values[i] = keyed_value(t.columns[i], fields[i]);
      if (equal_ignoring_case(t.columns[i].name, "Name")) name = keyed_value(t.columns[i], fields[i]).text;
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
      leave_out_catalog_row(name, at, "has the key of an earlier row in the unique index " + index_name(t, index) +
                                          " (the same id, or the same name in the same folder)");
      return true;
    }
    for (auto& [number, key] : keys) catalog_keys_[number].insert(std::move(key));
    return false;
  }

  // A column's value as an index keys it. A Memo can be indexed (on its
  // first 255 characters), so its value is read; one that cannot be read
  // keys as null, as a compaction empties it.
  Value keyed_value(const Column& c, const Field& f) const {
    if (!c.long_value() || !f.present) return decode_field(version_, c, f);
    try {
      return db_->decode_long_value(c, f.bytes);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      return Value{};
    }
  }

  // Adds the row's entry of each index to that index's sum of the keys the
  // rows call for.
  void add_keys(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields) {
    if (t.real_indexes.empty()) return;
    // Only the columns an index keys are decoded; the values' memory is
    // reused from row to row.
    std::vector<Value>& values = key_values_;
    values.resize(t.columns.size());
    bool apart = false;  // some key of the row depends on how the file keys letters such as ß
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      if (!keyed_columns_[i]) continue;
      values[i] = keyed_value(t.columns[i], fields[i]);
      apart = apart || key_depends_on_letters_apart(keys_, values[i]);
    }
    for (std::size_t n = 0; n < t.real_indexes.size(); ++n) {
      KeySum& sum = key_sums_[n];
      if (!sum.computable || !index_holds_row(t, t.real_indexes[n], values)) continue;
      std::vector<std::uint8_t>& key = key_;
      if (!index_key_into(keys_, t, t.real_indexes[n], values, key)) {
        sum.computable = false;
        continue;
      }
      const std::uint64_t hash = entry_hash(key, at);
      sum.from_rows += hash;
      sum.from_rows_apart +=
          apart && index_key_into(keys_apart_, t, t.real_indexes[n], values, key_apart_) ? entry_hash(key_apart_, at) : hash;
    }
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

  // Walks the row's long values; tells the observer, if any, each column.
  void check_long_values(const TableDef& t, TableSalvage& salvage, const RowLocation& at,
                         const std::vector<Field>& fields, PageSet& lval_pages) {
    if (observer_) observer_->row_begins(at);
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const Column& column = t.columns[c];
      if (!fields[c].present || !column.long_value()) {
        if (observer_) observer_->field(fields[c]);
        continue;
      }
      try {
        check_long_value(t, column, fields[c], lval_pages);
      } catch (const IoFailure&) {
        throw;  // a fault of the disk, never damage
      } catch (const Failure& f) {
        damage(t.name, "column '" + column.name + "' of " + row_name(at) + " holds a long value that cannot be read: " +
                           f.description());
        salvage.nulled_long_values.insert({at, column.number});
        lose(LossKind::Value, t.name, "the value of column '" + column.name + "' in " + row_name(at) + " of table \"" + t.name +
                         "\" cannot be read (" + f.description() + "); the row is kept with the value empty (null)",
             make_pointer(at.page, static_cast<std::uint8_t>(at.row)));
      }
    }
    if (observer_) observer_->row_ends();
  }

  // Walks the value's chain once: every page it lies on must be a
  // long-value page, and the chain must hold the whole value.
  void check_long_value(const TableDef& t, const Column& column, const Field& field,
                        PageSet& lval_pages) {
    const bool properties = t.first_page == kCatalogTableDefPage && equal_ignoring_case(column.name, "LvProp");
    std::vector<std::uint32_t>& pages = lval_chain_;
    pages.clear();
    std::vector<std::uint8_t> value;
    if (observer_) observer_->long_value_begins(field.bytes);
    db_->for_each_long_value_piece(field.bytes, [&](const LongValuePiece& piece) {
      if (piece.page != 0) {
        if (!lval_pages.contains(piece.page) && !is_lval_page(piece.page_bytes))
          throw Failure(errnum::kJetCorrupt, "page " + std::to_string(piece.page) + " is no long-value page");
        pages.push_back(piece.page);
      }
      if (properties) value.insert(value.end(), piece.bytes.begin(), piece.bytes.end());
      if (observer_) observer_->long_value_part(piece.bytes);
    });
    if (observer_) observer_->long_value_ends();
    if (properties) {
      if (std::optional<std::string> fault = property_blob_fault(value))
        throw Failure(errnum::kJetCorrupt, "its properties do not hold together: " + *fault);
    }
    for (std::uint32_t p : pages)
      if (lval_pages.insert(p)) claim(p, lval_owner_, t.name);
  }

  void check_long_value_maps(const TableDef& t, const PageSet& lval_pages) {
    std::set<std::uint32_t> mapped;
    bool has_maps = false;  // an entry whose page map exists
    for (const ColumnUsageMaps& maps : t.column_usage_maps) {
      has_maps = has_maps || maps.owned_pages.raw() != 0;
      UsageMap owned, free_space;
      if (read_map(t.name, "the long-value page map of " + t.name, maps.owned_pages, owned))
        for (std::uint32_t p : owned.pages) mapped.insert(p);
      read_map(t.name, "the long-value free-space map of " + t.name, maps.free_space_pages, free_space);
    }
    std::vector<std::uint32_t> unmapped;
    for (std::uint32_t p : lval_pages.ascending())
      if (!mapped.count(p)) unmapped.push_back(p);
    if (!unmapped.empty() && has_maps)
      tidy(t.name, "long values lie on pages its long-value page maps do not list: " + join_pages(unmapped));
    for (std::uint32_t p : mapped) {
      if (p >= page_count_ || lval_pages.contains(p)) continue;
      // A mapped long-value page that no live row uses still belongs to the table.
      if (is_lval_page(page(p))) claim(p, lval_owner_, t.name);
    }
  }

  // --- indexes -------------------------------------------------------------

  void check_index(const TableDef& t, const RealIndex& index, const std::vector<RowLocation>& live,
                   TableSalvage& salvage) {
    const std::string what = "index " + index_name(t, index);
    const std::string owner = what + " of " + t.name;
    const std::size_t n = static_cast<std::size_t>(&index - t.real_indexes.data());
    UsageMap map;
    read_map(t.name, "the page map of " + owner, index.owned_pages, map);
    std::set<std::uint32_t> tree_pages;
    IndexEntryTally entries(live, salvage.left_out);
    try {
      walk_index_tree(index.first_page, tree_pages);
      db_->for_each_index_entry(t, index, [&](const IndexEntry& e) {
        entries.add(e);
        if (observer_) observer_->index_entry(n, e);
        return true;
      });
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      damage(t.name, what + " cannot be walked (a compaction rebuilds it from the rows): " + f.description());
      salvage.rebuilt_indexes.insert(index.number);
      return;
    }
    for (std::uint32_t p : tree_pages) claim(p, owner, t.name);
    std::vector<std::uint32_t> off_map;
    for (std::uint32_t p : tree_pages)
      if (!std::binary_search(map.pages.begin(), map.pages.end(), p)) off_map.push_back(p);
    if (!off_map.empty() && !map.pages.empty())
      tidy(t.name, what + " uses pages its page map does not list: " + join_pages(off_map));
    for (std::uint32_t p : map.pages)
      if (p < page_count_ && !tree_pages.count(p) && owner_[p] == -1) {
        const std::vector<std::uint8_t> orphan = page(p);
        if (orphan[0] == page_type::kIndexLeaf || orphan[0] == page_type::kIndexNode) claim(p, owner, t.name);
      }
    bool disagree = entries_disagree(t, index, what, entries);
    if (!disagree && n < key_sums_.size() && key_sums_[n].computable) {
      const KeySum& sum = key_sums_[n];
      if (sum.from_rows != entries.stored_sum() && sum.from_rows_apart == entries.stored_sum()) {
        plan().text_keys_letters_apart = true;
      } else if (sum.from_rows != entries.stored_sum()) {
        damage(t.name, what + " holds keys that are not the keys of its rows (a compaction rebuilds it from the rows)");
        disagree = true;
      }
    }
    if (disagree) salvage.rebuilt_indexes.insert(index.number);
  }

  // A unique index rebuilt from the salvaged rows may find two of them
  // sharing a key (one of a pair the damaged index kept apart). No row is
  // dropped for it: the index loses its unique flag, and the loss is listed.
  void check_rebuilt_unique_indexes(const TableDef& t, TableSalvage& salvage) {
    std::vector<const RealIndex*> unique;
    for (const RealIndex& index : t.real_indexes)
      if ((index.flags & index_flag::kUnique) && salvage.rebuilt_indexes.count(index.number) &&
          !salvage.no_longer_unique.count(index.number))
        unique.push_back(&index);
    if (unique.empty()) return;
    const KeyContext keys = plan().text_keys_letters_apart ? keys_apart_ : keys_;
    // A row no exact key exists for is keyed as a repair keys it, as near
    // the engine's order as is known: such keys may meet too.
    KeyContext approximate = keys;
    approximate.approximate = true;
    std::vector<std::vector<std::vector<std::uint8_t>>> seen(unique.size());  // keys without nulls, per index
    RowSalvageHandlers handlers;
    handlers.bad_page = [](std::uint32_t, const std::string&) {};
    handlers.bad_row = [](const RowLocation&, const std::string&) {};
    handlers.row = [&](const RowView& row) {
      if (salvage.left_out.count(row.location)) return true;
      const std::vector<Field> fields = crack_row(version_, t, row.bytes);
      std::vector<Value> values(t.columns.size());
      for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (keyed_columns_[i]) values[i] = keyed_value(t.columns[i], fields[i]);
      for (std::size_t n = 0; n < unique.size(); ++n) {
        if (!key_has_no_null(t, *unique[n], values)) continue;
        std::optional<std::vector<std::uint8_t>> key = index_key(keys, t, *unique[n], values);
        if (!key) key = index_key(approximate, t, *unique[n], values);
        if (key) seen[n].push_back(std::move(*key));
      }
      return true;
    };
    walk_rows_salvaging(*db_, t, salvage.data_pages, handlers);
    for (std::size_t n = 0; n < unique.size(); ++n) {
      std::sort(seen[n].begin(), seen[n].end());
      if (std::adjacent_find(seen[n].begin(), seen[n].end()) == seen[n].end()) continue;
      const std::string what = "index " + index_name(t, *unique[n]);
      damage(t.name, what + " is unique, but rows kept by the repair share a key; it loses its unique flag");
      salvage.no_longer_unique.insert(unique[n]->number);
      plan().losses.push_back({LossKind::Uniqueness, errnum::kJetDuplicateKey, t.name,
                               what + " of table \"" + t.name + "\" can no longer be unique: rows kept by the repair "
                               "share a key; all of them are kept and the index allows duplicates now",
                               std::nullopt});
    }
  }

  std::string index_name(const TableDef& t, const RealIndex& index) {
    for (const LogicalIndex& li : t.logical_indexes)
      if (li.real_index == index.number) return "'" + li.name + "'";
    return "#" + std::to_string(index.number);
  }

  // Every page of the tree, level by level, sibling links included.
  void walk_index_tree(std::uint32_t root, std::set<std::uint32_t>& pages) {
    std::vector<std::uint32_t> level{root};
    std::vector<std::uint8_t> buffer;
    while (!level.empty()) {
      std::vector<std::uint32_t> next_level;
      for (std::size_t i = 0; i < level.size(); ++i) {
        const std::uint32_t p = level[i];
        if (!pages.insert(p).second) continue;
        if (pages.size() > page_count_) throw Failure(errnum::kJetCorrupt, "the tree has more pages than the file");
        db_->pages().read_page(p, buffer);
        if (buffer[0] != page_type::kIndexNode && buffer[0] != page_type::kIndexLeaf)
          throw Failure(errnum::kJetCorrupt, "page " + std::to_string(p) + " of the tree is no index page");
        const IndexPageHeader h = read_index_page_header(version_, buffer);
        // A leaf's entries are still checked for their bounds here (the
        // whole page is, before the first entry is told, which then ends
        // the visit); only a node's entries are kept.
        const bool node = buffer[0] == page_type::kIndexNode;
        visit_index_page(version_, buffer, p, [&](const IndexEntry& e) {
          if (node) next_level.push_back(e.child_page);
          return node;
        });
        if (h.next != 0 && !pages.count(h.next)) level.push_back(h.next);
        if (h.tail != 0 && !pages.count(h.tail)) next_level.push_back(h.tail);
      }
      level = std::move(next_level);
    }
  }

  // Reports entries that disagree with the live rows; true when there are
  // any (the index is then rebuilt from the rows).
  bool entries_disagree(const TableDef& t, const RealIndex& index, const std::string& what,
                        const IndexEntryTally& entries) {
    const std::string rebuilt = " (a compaction rebuilds it from the rows)";
    bool any = false;
    auto report = [&](std::size_t count, const std::string& message) {
      if (count == 0) return;
      damage(t.name, what + " " + message + rebuilt);
      any = true;
    };
    report(entries.out_of_order(), "has " + std::to_string(entries.out_of_order()) + " entries out of order");
    report(entries.dangling(), "has " + std::to_string(entries.dangling()) + " entries that point at no live row");
    for (const RowLocation& row : entries.dangling_rows()) pointed_at_[t.first_page].insert(row.page);
    report(entries.duplicates(), "lists " + std::to_string(entries.duplicates()) + " rows more than once");
    if (!(index.flags & index_flag::kIgnoreNulls))
      report(entries.missing(), "misses " + std::to_string(entries.missing()) + " live rows");
    return any;
  }

  // --- ids of tables held in rows ------------------------------------------

  std::vector<std::size_t> id_columns_of(const TableDef& t) {
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].type == ColumnType::Long && holds_table_ids(t.name, t.columns[i].name)) columns.push_back(i);
    return columns;
  }

  void record_ids(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields,
                  const std::vector<std::size_t>& columns) {
    IdRow row{at, {}};
    for (std::size_t c : columns) row.ids.push_back(decode_field(version_, t.columns[c], fields[c]).integer);
    id_rows_[t.first_page].push_back(std::move(row));
  }

  // The tables a row of MSysRelationships names (by name, not by id).
  void record_relationship(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields) {
    RelationshipRow row{at, {}};
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (equal_ignoring_case(t.columns[i].name, "szObject") ||
          equal_ignoring_case(t.columns[i].name, "szReferencedObject"))
        row.tables.push_back(decode_field(version_, t.columns[i], fields[i]).text);
    relationship_rows_.push_back(std::move(row));
  }

  // A relationship of a table that the repair loses goes with the table.
  // Rows naming tables the file holds no definition of (linked tables, which
  // the catalog lists by name alone) stay as they are.
  void settle_relationships() {
    if (relationship_rows_.empty()) return;
    std::set<std::string> kept, lost;
    for (const auto& [page, salvage] : plan().tables)
      (salvage.readable ? kept : lost).insert(salvage.entry.name);
    for (const std::string& name : kept) lost.erase(name);
    for (const auto& [page, salvage] : plan().tables) {
      if (!equal_ignoring_case(salvage.entry.name, "MSysRelationships")) continue;
      TableSalvage& relationships = plan().tables.at(page);
      std::size_t dropped = 0;
      for (const RelationshipRow& row : relationship_rows_)
        for (const std::string& table : row.tables)
          if (lost.count(table) != 0) {
            relationships.left_out.insert(row.at);
            ++dropped;
            break;
          }
      if (dropped > 0)
        tidy(relationships.entry.name,
             std::to_string(dropped) + " rows name tables that are lost; they go with the tables");
    }
  }

  // Once every table is checked: a catalog row of a lost table goes with
  // it, and a row of a table of ids that names an id no object has (left by
  // an object long gone) is left out, since after the compaction that id
  // may be another table's.
  // A foreign key names the other table of its relationship by id; one
  // that names no table that comes through loses its relationship.
  void settle_foreign_keys() {
    for (const ForeignKey& fk : foreign_keys_) {
      auto found = plan().tables.find(fk.related_page);
      if (found != plan().tables.end() && found->second.readable) continue;
      damage(fk.table, "foreign key '" + fk.index + "' names page " + std::to_string(fk.related_page) +
                           ", which holds no table that can be read; the relationship is dropped");
      plan().losses.push_back({LossKind::Relationship, errnum::kJetCorrupt, fk.table,
                               "the relationship of foreign key '" + fk.index + "' of table \"" + fk.table +
                                   "\" is lost: the other table (id " + std::to_string(fk.related_page) + ") is gone",
                               std::nullopt});
    }
  }

  void settle_id_references() {
    for (const CatalogEntry& e : plan().catalog) {
      if (!e.has_definition() || e.table_page() == kCatalogTableDefPage) continue;
      auto found = plan().tables.find(e.table_page());
      if (found == plan().tables.end() || !found->second.readable ||
          found->second.entry.location != e.location)
        catalog_salvage().left_out.insert(e.location);
    }
    leave_out_orphans();
    const std::set<std::int64_t> object_ids = live_object_ids();
    for (auto& [page, rows] : id_rows_) {
      if (page == kCatalogTableDefPage) continue;
      TableSalvage& salvage = plan().tables.at(page);
      std::size_t stale = 0;
      for (const IdRow& row : rows) {
        for (std::int64_t id : row.ids) {
          if (!could_be_table_id(id) || object_ids.count(id) != 0) continue;
          salvage.left_out.insert(row.at);
          ++stale;
          break;
        }
      }
      if (stale > 0)
        tidy(salvage.entry.name, std::to_string(stale) +
                                     " rows name objects that no longer exist (a compaction leaves them out)");
    }
  }

  // The objects the compacted catalog names.
  std::set<std::int64_t> live_object_ids() {
    std::set<std::int64_t> ids;
    for (const CatalogEntry& e : plan().catalog)
      if (catalog_salvage().left_out.count(e.location) == 0) ids.insert(e.id);
    return ids;
  }

  // Only tables have ids that are page numbers. An object of another type
  // with such an id (its type or id damaged) would collide with whichever
  // table takes that id once tables are renumbered. A row whose parent
  // names no object (the top containers' parent apart) is damaged too:
  // nothing in the database reaches it, and readers that go by its garbled
  // type take it for a table that is not there. Rows are left out until
  // none is left naming a parent that a left-out row held.
  void leave_out_orphans() {
    for (bool changed = true; changed;) {
      changed = false;
      const std::set<std::int64_t> object_ids = live_object_ids();
      for (const CatalogEntry& e : plan().catalog) {
        if (e.has_definition() || catalog_salvage().left_out.count(e.location) != 0) continue;
        std::string why;
        if (could_be_table_id(e.id))
          why = "has the id " + std::to_string(e.id) + ", which only a table can have, but is of type " +
                std::to_string(e.type);
        else if (e.parent_id != kCatalogRootParentId && object_ids.count(e.parent_id) == 0)
          why = "names the parent " + std::to_string(e.parent_id) + ", which no object has";
        else
          continue;
        leave_out_catalog_row(e.name, e.location, why);
        changed = true;
      }
    }
  }

  void leave_out_catalog_row(const std::string& name, const RowLocation& at, const std::string& why) {
    damage(std::string(kCatalogName), "the catalog row of \"" + name + "\" " + why + "; the row is left out");
    catalog_salvage().left_out.insert(at);
    lose(LossKind::Row, std::string(kCatalogName), "the catalog row of \"" + name + "\" " + why,
         make_pointer(at.page, static_cast<std::uint8_t>(at.row)));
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
    check_rebuilt_unique_indexes(t, salvage);
  }

  // --- pages owned by nothing ----------------------------------------------

  void check_unowned_pages() {
    std::vector<std::uint32_t> unowned, owned_and_free;
    for (std::uint32_t p = 0; p < page_count_; ++p) {
      const bool is_free = free_.count(p) != 0;
      if (owner_[p] == -1) report_.reclaimable_pages.push_back(p);
      if (owner_[p] != -1 && is_free) owned_and_free.push_back(p);
      if (owner_[p] == -1 && !is_free) unowned.push_back(p);
    }
    if (!owned_and_free.empty())
      tidy("", "the global usage map marks pages free that are in use: " + join_pages(owned_and_free));
    if (unowned.empty()) return;
    std::vector<std::uint32_t> blank, stale_long_values, stale_definitions, other;
    std::vector<std::uint8_t> buffer;
    for (std::uint32_t p : unowned) {
      db_->pages().read_page(p, buffer);
      if (std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; })) {
        blank.push_back(p);
      } else if (is_lval_page(buffer)) {
        stale_long_values.push_back(p);
      } else if (buffer[0] == page_type::kTableDef) {
        stale_definitions.push_back(p);
      } else {
        other.push_back(p);
      }
    }
    auto report = [&](const std::vector<std::uint32_t>& pages, const std::string& what) {
      if (!pages.empty())
        tidy("", std::to_string(pages.size()) + " " + what + " (a compaction frees them): " + join_pages(pages));
    };
    report(blank, "allocated pages are blank and owned by nothing");
    report(stale_long_values, "long-value pages hold no value of a live row");
    report(stale_definitions, "table-definition pages belong to no table of the catalog");
    report(other, "allocated pages are owned by nothing");
  }

  const DatabaseFile* db_;
  CheckDepth depth_;
  TableReadObservers observers_;
  TableReadObserver* observer_ = nullptr;  // of the table being checked
  JetVersion version_;
  std::uint32_t page_count_;
  std::vector<int> owner_;
  std::vector<std::string> owner_names_;
  std::map<std::string, int> owner_ids_;
  std::set<std::uint32_t> free_;
  std::set<RowLocation> typeless_rows_;  // catalog rows whose Type is null
  std::uint16_t adopted_ = 0;             // tables adopted without a catalog row
  std::map<std::uint32_t, std::vector<IdRow>> id_rows_;  // per table of ids
  bool pages_scanned_ = false;                           // the table being checked had its pages found by scan
  std::vector<ForeignKey> foreign_keys_;
  std::vector<RelationshipRow> relationship_rows_;
  KeyContext keys_, keys_apart_;
  std::vector<KeySum> key_sums_;                         // per real index of the table being checked
  std::vector<bool> keyed_columns_;                      // per column: some index keys it
  std::map<int, std::set<std::vector<std::uint8_t>>> catalog_keys_;  // per unique index: keys of the catalog rows kept
  std::vector<Value> key_values_;
  std::vector<std::uint8_t> key_, key_apart_;  // a row's keys, their room reused
  std::string lval_owner_;  // the owner check_rows's table claims its long-value pages as
  bool catalog_map_lost_itself_ = false;  // the catalog's page map lists no page with a row
  bool adopting_ = false;  // check_rows walks only the pages a table's map left out
  // Per table (its definition's page): the pages its index entries point
  // at where no live row is.
  std::map<std::uint32_t, std::set<std::uint32_t>> pointed_at_;
  // Per table whose rows came to fewer than its definition counts.
  std::map<std::uint32_t, RowsShort> rows_short_;
  // Per table: the pages its free-space map lists and its page map does not.
  std::map<std::uint32_t, std::set<std::uint32_t>> free_listed_;
  std::vector<std::uint32_t> lval_chain_;  // the pages of the long value being checked, their room reused
  CheckReport report_;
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
