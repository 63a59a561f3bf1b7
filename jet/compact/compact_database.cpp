// compact_database: copies a Jet database into a new, dense file, repairing
// what it can on the way. The source is held exclusively by the caller and
// only ever read; the new file is written under a temporary name and takes
// the destination's name only once it has been verified.
//
// The algorithm, in order:
//   1. Check. The integrity check walks every structure of the source and
//      decides the salvage: rows, pages and long values that cannot be
//      read, indexes whose entries cannot be trusted, tables whose
//      definitions are lost (check/salvage_plan.h). A file that is no Jet
//      database is refused before anything is written. The full check runs
//      on a thread of its own while steps 2 to 4 go ahead under the plan
//      the file would have were it sound (read from its catalog,
//      definitions, page maps and tables of ids alone); that copy is kept
//      only when the full check finds no damage and decides the same plan,
//      and is otherwise thrown away and made again under the full check's.
//   2. Order. Tables are laid out as
//        page 0       the header, as the source's (or as the plan makes it anew)
//        page 1       the global usage map
//        page 2...    the catalog's definition (MSysObjects; always page 2)
//        group 1      each table whose rows hold no table ids, in the
//                     source's page order: its definition, rows, long
//                     values, indexes; a new MSysCompactError last
//        group 2      the tables of ids (permissions, navigation pane):
//                     their definitions, then each one's pages
//        catalog      the catalog's rows, long values, indexes
//        maps         the pages of usage-map rows and large usage maps
//      A table's id is its definition's page, so every table is renumbered
//      as its definition is placed; group 1's ids are all known before the
//      tables that hold ids are written. Compacting the result lays it out
//      the same way again: a compacted file compacts to itself.
//   3. Copy. Each table's live rows are copied byte for byte in storage
//      order (deleted rows dropped, overflow rows brought home, ids
//      renumbered, what the plan leaves out skipped, unreadable long values
//      made null), long values rewritten densely, indexes copied from the
//      source's entries or rebuilt from the rows (table_compaction.h).
//   4. Finish. Usage maps, row counts and index roots are written into the
//      definitions, foreign keys follow their tables, the global usage map
//      and the header close the file, which is flushed to disk while step 5
//      runs (both must be done before step 6).
//   5. Verify. The new file is read back once, by the integrity check,
//      which must find it clean, with nothing even to tidy; what it reads
//      of every table's rows and index entries must equal what the copy
//      wrote, the ids must follow the map, and every page must be
//      accounted for once (compaction_verifier.h).
//   6. Commit. The verified file takes the destination's name, which it
//      never replaces.
//
// Costs: the source is read about once. The check and the copy go side by
// side on two threads over the same tables in about the same order, each
// through a handle of its own, and the handles share the runs of pages
// they read (format/page_runs.h): what one reads the other takes, and the
// one ahead waits a little where the other would have to read again. The
// long-value pages no live row uses, which the check only asks the kind
// of, were seen as the runs around them were read. A damaged file is
// copied a second time. The new file is read once after it was written
// (the closing check, its tables shared between two threads, telling the
// verification what it reads). Memory is the
// page buffers plus, per table, a map of moved rows (a few bytes per row)
// and the keys of indexes being rebuilt; never the data itself.
//
// Safety: the source is never opened for writing. Until step 6 the
// destination name does not exist; a failure or a crash at any moment
// leaves at most the temporary file (removed on failure, recognisable by
// its name after a crash), never a half-written database under the
// destination's name.
//
// What repair does: a damaged source is compacted rather than refused.
// Everything readable comes through; each loss (a row, a long value, a
// page of rows, a table whose definition is unreadable, an index that can
// no longer be unique) is listed in MSysCompactError and in the report.
// A catalog whose own definition cannot be read is read through the
// definition every file's catalog has, its rows found by scanning the file.
// A definition's field garbled past what the format allows is given the one
// value it can have (a fixed column's length, a column number or variable
// slot past every column the table had); where deleted columns leave
// several, the pick is listed as a loss. A table whose catalog row is lost
// keeps its rows under the name "Recovered table N" (N its old definition
// page), and its lost name is listed (doc/jet-format.md says when a
// definition is adopted so). What it does not: guess at data it cannot read.

#include "jet/compact/compact_database.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

#include "core/failure.h"
#include "jet/compact/compact_error_table.h"
#include "jet/compact/new_table_catalog_row.h"
#include "jet/compact/long_value_map_pages.h"
#include "jet/compact/compaction_verifier.h"
#include "jet/compact/table_compaction.h"
#include "jet/format/header_page.h"
#include "jet/format/rc4.h"
#include "jet/format/table_id_columns.h"
#include "jet/format/text_compare.h"
#include "jet/read/page_readers.h"
#include "jet/write/data_page_builder.h"
#include "jet/write/output_file.h"
#include "jet/write/page_allocator.h"
#include "jet/write/table_def_builder.h"
#include "jet/write/table_def_encoder.h"
#include "jet/write/usage_map_builder.h"

namespace mervane::jet {

namespace {

// Numbers pages densely and writes them to the output file.
class AllocatingSink : public PageSink {
 public:
  AllocatingSink(PageAllocator& allocator, OutputFile& out) : allocator_(allocator), out_(out) {}
  std::uint32_t allocate() override { return allocator_.allocate(); }
  void write(std::uint32_t number, std::span<const std::uint8_t> page) override { out_.write_page(number, page); }

 private:
  PageAllocator& allocator_;
  OutputFile& out_;
};

// Days since 1899-12-30, as Jet keeps dates.
double jet_now() {
  using namespace std::chrono;
  const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  return 25569.0 + seconds / 86400.0;
}

// A table to copy, with the bytes of its definition as they will be
// rewritten.
struct PlannedTable {
  TableJob job;
  std::vector<std::vector<std::uint8_t>> definition_pages;  // as stored in the source (or made)
  bool new_error_table = false;                             // MSysCompactError, made by this compaction
  bool added = false;                                       // a table the caller adds
};

// The definition of an added table: its columns numbered and placed anew,
// in the order given, none an AutoNumber. A long-value column's page map
// is asked for by a pointer that is not zero; the finish writes the real
// one.
TableDef added_definition(const AddedTable& table) {
  TableDef def;
  def.name = table.name;
  def.table_type = tdef::kUserTable;
  std::uint16_t fixed_at = 0, var_slot = 0;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    Column c = table.columns[i];
    c.number = static_cast<std::uint16_t>(i);
    c.id = c.number;
    c.flags = static_cast<std::uint8_t>(c.flags & ~(column_flag::kAutoLong | column_flag::kAutoGuid));
    if (c.fixed()) {
      c.var_index = 0;
      c.fixed_offset = fixed_at;
      fixed_at = static_cast<std::uint16_t>(fixed_at + fixed_column_size(c));
    } else {
      c.fixed_offset = 0;
      c.var_index = var_slot++;
    }
    if (c.long_value()) def.column_usage_maps.push_back(ColumnUsageMaps{c.number, {1, 0}, {1, 0}});
    def.columns.push_back(std::move(c));
  }
  def.max_columns = static_cast<std::uint16_t>(def.columns.size());
  def.var_column_slots = var_slot;
  return def;
}

struct MapRequest {
  std::size_t table = 0;
  std::size_t field = 0;  // offset of the pointer in the table definition
  std::vector<std::uint32_t> pages;
};

class Compaction {
 public:
  Compaction(const DatabaseFile& source, const CheckReport& check, OutputFile& out, const std::vector<AddedTable>& added)
      : source_(source),
        added_(added),
        plan_(check.salvage),
        out_(out),
        keys_(KeyContext::of(source.pages().header())),
        allocator_(std::set<std::uint32_t>{0, kGlobalUsageMapPage}),
        sink_(allocator_, out) {
    keys_.letters_apart = check.salvage.text_keys_letters_apart;
  }

  std::vector<CompactedTable> run() {
    losses_ = plan_.losses;
    gather_tables();
    std::vector<CompactedTable> done;
    // The catalog's definition takes page 2: the first page handed out.
    reserve_definition(catalog_);
    for (PlannedTable& t : group1_) {
      reserve_definition(t);
      done.push_back(copy(t));
    }
    for (PlannedTable& t : group2_) reserve_definition(t);
    for (PlannedTable& t : group2_) done.push_back(copy(t));
    add_catalog_rows();
    done.push_back(copy(catalog_));
    std::vector<TableDefBuilder> definitions = rewrite_definitions(done);
    write_usage_maps(definitions);
    locate_global_map();
    const std::vector<std::uint32_t> global_map_pages = number_global_map_pages();
    for (const TableDefBuilder& d : definitions) write_definition(d);
    write_header();
    write_global_map(global_map_pages);
    return done;
  }

  const TableIdMap& ids() const { return ids_; }
  const std::vector<Loss>& losses() const { return losses_; }

 private:
  JetVersion version() const { return source_.version(); }
  std::uint32_t page_size() const { return source_.pages().page_size(); }

  // --- which tables, in which order ---------------------------------------

  void gather_tables() {
    std::optional<std::size_t> existing_errors;
    for (const auto& [page, salvage] : plan_.tables) {
      if (!salvage.readable) continue;
      PlannedTable t = from_source(salvage);
      if (page == kCatalogTableDefPage) {
        catalog_ = std::move(t);
      } else if (holds_table_ids(salvage.entry.name)) {
        group2_.push_back(std::move(t));
      } else {
        if (equal_ignoring_case(salvage.entry.name, kCompactErrorTable)) existing_errors = group1_.size();
        group1_.push_back(std::move(t));
      }
    }
    for (const AddedTable& table : added_) group1_.push_back(new_table(added_definition(table), table.rows, true));
    if (losses_.empty()) return;
    if (existing_errors) {
      // Losses of earlier repairs stay; this one's are added to them.
      PlannedTable& errors = group1_[*existing_errors];
      errors.job.extra_rows = compact_error_rows(errors.job.def, losses_);
      return;
    }
    group1_.push_back(new_error_table());
    adds_error_table_ = true;
  }

  PlannedTable from_source(const TableSalvage& salvage) {
    PlannedTable t;
    if (salvage.rebuilt_definition) {
      t.job.def = *salvage.rebuilt_definition;
      t.job.def.name = salvage.entry.name;
      t.job.salvage = &salvage;
      t.job.renumbers_ids = holds_table_ids(salvage.entry.name);
      t.definition_pages = salvage.rebuilt_pages;
      return t;
    }
    t.job.def = source_.load_table_def(salvage.entry.table_page());
    t.job.def.name = salvage.entry.name;
    t.job.salvage = &salvage;
    t.job.renumbers_ids = holds_table_ids(salvage.entry.name);
    for (std::uint32_t p : t.job.def.pages) t.definition_pages.push_back(source_.pages().read_page(p));
    return t;
  }

  PlannedTable new_error_table() {
    PlannedTable t = new_table(compact_error_definition(version()), {}, false);
    t.job.extra_rows = compact_error_rows(t.job.def, losses_);
    t.new_error_table = true;
    return t;
  }

  // A table the compaction makes: its definition's pages as they will be
  // written (page fields empty), and the rows to put in it.
  PlannedTable new_table(const TableDef& def, std::vector<std::vector<Value>> rows, bool added) {
    PlannedTable t;
    const std::vector<std::uint8_t> stream = encode_table_def(version(), def);
    std::vector<std::uint32_t> placeholders(table_def_page_count(version(), stream.size()), 0);
    t.definition_pages = split_table_def(version(), stream, placeholders);
    std::vector<std::uint8_t> raw;
    for (std::size_t i = 0; i < t.definition_pages.size(); ++i)
      raw.insert(raw.end(),
                 t.definition_pages[i].begin() + (i == 0 ? 0 : static_cast<std::ptrdiff_t>(tdef::kContinuationData)),
                 t.definition_pages[i].end());
    t.job.def = parse_table_def(version(), 0, raw);
    t.job.def.name = def.name;
    t.job.extra_rows = std::move(rows);
    t.job.extra_long_values_in_pages = added;
    t.added = added;
    return t;
  }

  void reserve_definition(PlannedTable& t) {
    for (std::size_t i = 0; i < t.definition_pages.size(); ++i) t.job.definition_pages.push_back(allocator_.allocate());
    if (t.new_error_table) {
      error_table_id_ = t.job.definition_pages.front();
    } else if (t.added) {
      added_ids_.emplace_back(t.job.def.name, t.job.definition_pages.front());
    } else {
      ids_.add(t.job.def.first_page, t.job.definition_pages.front());
    }
  }

  // The catalog rows of a new MSysCompactError and of tables adopted
  // without a row of their own, once their ids are known.
  void add_catalog_rows() {
    std::vector<const TableSalvage*> adopted;
    for (const auto& [page, salvage] : plan_.tables)
      if (page != kCatalogTableDefPage && salvage.readable && !salvage.entry.has_catalog_row()) adopted.push_back(&salvage);
    if (!adds_error_table_ && adopted.empty() && added_ids_.empty()) return;
    const TableDef& catalog = catalog_.job.def;
    const std::vector<Value> like = catalog_row_to_follow(catalog);
    const double now = jet_now();
    if (adds_error_table_) catalog_.job.extra_rows.push_back(compact_error_catalog_row(catalog, like, error_table_id_, now));
    for (const TableSalvage* salvage : adopted) {
      const std::uint32_t id = *ids_.find(salvage->entry.table_page());
      catalog_.job.extra_rows.push_back(new_table_catalog_row(catalog, like, id, salvage->entry.name, 0, now));
    }
    for (const auto& [name, id] : added_ids_)
      catalog_.job.extra_rows.push_back(new_table_catalog_row(catalog, like, id, name, 0, now));
  }

  // The catalog's own row, whose container and owner a new table's row
  // takes; where that row is lost, the tables' container is looked up.
  std::vector<Value> catalog_row_to_follow(const TableDef& catalog) const {
    std::vector<Value> like(catalog.columns.size());
    for (const CatalogEntry& e : plan_.catalog) {
      if (e.table_page() != kCatalogTableDefPage || !e.is_table() || !e.has_catalog_row()) continue;
      const std::vector<std::uint8_t> row = source_.read_row(e.location.page, e.location.row);
      const std::vector<Field> fields = crack_row(version(), catalog, row);
      for (std::size_t i = 0; i < catalog.columns.size(); ++i)
        if (!catalog.columns[i].long_value()) like[i] = decode_field(version(), catalog.columns[i], fields[i]);
    }
    for (std::size_t i = 0; i < catalog.columns.size(); ++i) {
      if (!equal_ignoring_case(catalog.columns[i].name, "ParentId") || like[i].kind != ValueKind::Null) continue;
      for (const CatalogEntry& e : plan_.catalog)
        if (e.parent_id == kCatalogRootParentId && equal_ignoring_case(e.name, "Tables")) like[i] = integer_value(e.id);
    }
    return like;
  }

  CompactedTable copy(PlannedTable& t) {
    CompactedTable done = compact_table(source_, t.job, ids_, keys_, sink_);
    definitions_[done.new_id()] = std::move(t.definition_pages);
    return done;
  }

  // --- definitions -----------------------------------------------------------

  std::vector<TableDefBuilder> rewrite_definitions(const std::vector<CompactedTable>& tables) {
    std::vector<TableDefBuilder> definitions;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const CompactedTable& table = tables[t];
      TableDefBuilder d(version(), table.def, std::move(definitions_.at(table.new_id())), table.definition_pages);
      const TableDefOffsets& f = d.offsets();
      if (f.index_first_page.size() != table.index_roots.size()) {
        throw Failure(errnum::kJetCorrupt, "The table definition on page " + std::to_string(table.def.first_page) +
                                               " is damaged: its index blocks do not match its index count.");
      }
      d.put_u32(f.row_count, table.live_rows);
      requests_.push_back({t, f.owned_pages, table.data_pages});
      std::vector<std::uint32_t> with_room;
      if (!table.data_pages.empty()) with_room.push_back(table.data_pages.back());
      requests_.push_back({t, f.free_space_pages, with_room});
      for (std::size_t i = 0; i < f.index_first_page.size(); ++i) {
        d.put_u32(f.index_first_page[i], table.index_roots[i]);
        requests_.push_back({t, f.index_owned_pages[i], table.index_pages[i]});
        if (table.unique_dropped.count(table.def.real_indexes[i].number))
          d.put_u8(f.index_flags[i], static_cast<std::uint8_t>(table.def.real_indexes[i].flags & ~index_flag::kUnique));
      }
      renumber_foreign_keys(table.def, d);
      restore_fixed_lengths(table.def, d);
      restore_column_places(table.def, d);
      request_long_value_maps(t, table, d);
      definitions.push_back(std::move(d));
    }
    return definitions;
  }

  void request_long_value_maps(std::size_t t, const CompactedTable& table, const TableDefBuilder& d) {
    const std::vector<TableDefOffsets::ColumnMaps>& entries = d.offsets().column_maps;
    std::vector<std::uint16_t> columns;  // of the entries whose page map exists
    for (const TableDefOffsets::ColumnMaps& c : entries)
      if (d.read_u32(c.owned_pages) != 0) columns.push_back(c.column_number);
    const std::vector<std::vector<std::uint32_t>> listed = long_value_map_pages(table.long_value_pages, columns);
    std::size_t next = 0;
    for (const TableDefOffsets::ColumnMaps& c : entries) {
      if (d.read_u32(c.owned_pages) != 0) requests_.push_back({t, c.owned_pages, listed[next++]});
      if (d.read_u32(c.free_space_pages) != 0) requests_.push_back({t, c.free_space_pages, {}});
    }
  }

  // A fixed column whose declared length is not its type's size (a damaged
  // definition; the check reports it) is written with its type's size, the
  // one every row was read with.
  static void restore_fixed_lengths(const TableDef& def, TableDefBuilder& d) {
    for (const TableDefOffsets::ColumnLength& l : d.offsets().column_lengths) {
      for (const Column& c : def.columns) {
        if (c.number != l.column_number || !c.fixed() || c.type == ColumnType::Boolean) continue;
        const std::size_t size = fixed_column_size(c);
        if (size != c.length) d.put_u16(l.at, static_cast<std::uint16_t>(size));
      }
    }
  }

  // A column number or slot that the reader repaired (the check reports it)
  // is written as the reader took it, which is how every row was read.
  static void restore_column_places(const TableDef& def, TableDefBuilder& d) {
    for (const TableDefOffsets::ColumnPlace& p : d.offsets().column_places)
      for (const Column& c : def.columns) {
        if (c.number != p.column_number) continue;
        if (c.number != p.stored_number) d.put_u16(p.number_at, c.number);
        if (!c.fixed() && c.var_index != p.stored_var_index) d.put_u16(p.var_index_at, c.var_index);
      }
  }

  // A foreign key names the related table by id; a key to a table that is
  // lost names none.
  void renumber_foreign_keys(const TableDef& def, TableDefBuilder& d) {
    for (std::size_t i = 0; i < def.logical_indexes.size(); ++i) {
      const std::uint32_t related = def.logical_indexes[i].related_table_page;
      if (related == 0) continue;
      d.put_u32(d.offsets().related_table_page[i], ids_.find(related).value_or(0));
    }
  }

  // Builds every usage map asked for, packs the map rows into pages of
  // their own and points the definitions at them.
  void write_usage_maps(std::vector<TableDefBuilder>& definitions) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (const MapRequest& r : requests_) rows.push_back(build_usage_map(version(), r.pages, sink_));
    DataPageBuilder page(version(), std::uint32_t{0});  // map-row pages have no owner
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (number != 0 && !page.fits(rows[i].size())) {
        out_.write_page(number, page.finish());
        number = 0;
      }
      if (number == 0) number = allocator_.allocate();
      const std::uint16_t slot = page.add(rows[i]);
      definitions[requests_[i].table].put_u32(requests_[i].field, make_pointer(number, static_cast<std::uint8_t>(slot)));
    }
    if (number != 0) out_.write_page(number, page.finish());
  }

  void write_definition(const TableDefBuilder& d) {
    for (std::size_t i = 0; i < d.pages().size(); ++i) out_.write_page(d.page_numbers()[i], d.pages()[i]);
  }

  // --- the global usage map and the header ---------------------------------

  // The global usage map is row 0 of page 1. It is rebuilt in place, in a
  // row as long as the source's; a page 1 that cannot be read is made anew.
  void locate_global_map() {
    try {
      global_page_ = source_.pages().read_page(kGlobalUsageMapPage);
      const std::vector<RowSlot> slots = read_row_slots(version(), global_page_, kGlobalUsageMapPage);
      if (!slots.empty() && static_cast<std::size_t>(slots[0].end - slots[0].start) >= usage_map::kInlineBitmap + 1) {
        global_row_start_ = slots[0].start;
        return;
      }
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
    }
    DataPageBuilder page(version(), std::uint32_t{0});
    page.add(std::vector<std::uint8_t>(usage_map_row_size(version()), 0));
    global_page_ = page.finish();
    global_row_start_ = global_page_.size() - usage_map_row_size(version());
  }
  std::size_t global_row_size() const { return global_page_.size() - global_row_start_; }
  std::uint32_t global_inline_bits() const {
    return static_cast<std::uint32_t>((global_row_size() - usage_map::kInlineBitmap) * 8);
  }

  // A file past what the inline global map covers gets a reference map;
  // its type-5 pages are numbered last, so that they cover them too.
  std::vector<std::uint32_t> number_global_map_pages() {
    std::vector<std::uint32_t> numbers;
    if (allocator_.page_count() <= global_inline_bits()) return numbers;
    const std::uint32_t span = usage_map_page_span(version());
    while (static_cast<std::uint64_t>(numbers.size()) * span < allocator_.page_count())
      numbers.push_back(allocator_.allocate());
    return numbers;
  }

  // The source's header, or the one the plan makes in place of a header
  // destroyed, which comes back masked.
  void write_header() {
    const HeaderSalvage& h = plan_.header;
    if (h.made_anew) {
      out_.write_page(0, build_header_page(h.version, 0.0, h.sort_order, h.code_page, h.ace_version));
      return;
    }
    std::vector<std::uint8_t> page = source_.pages().read_page(0);
    if (h.key_dropped) put_u32(&page[header::kDatabaseKey], 0);
    // read_page hands the header out unmasked; the file keeps it masked.
    const std::size_t length = version() == JetVersion::Jet3 ? header::kMaskLengthJet3 : header::kMaskLengthJet4;
    rc4_apply(header::kMaskKey, sizeof header::kMaskKey, page.data() + header::kMaskStart, length);
    out_.write_page(0, page);
  }

  void write_global_map(const std::vector<std::uint32_t>& map_pages) {
    const std::uint32_t page_count = allocator_.page_count();
    const std::uint32_t covered =
        map_pages.empty() ? global_inline_bits() : static_cast<std::uint32_t>(map_pages.size()) * usage_map_page_span(version());
    // Every page is in use; the map marks free only the pages past the end
    // that the file may grow into.
    std::vector<std::uint32_t> free_pages;
    for (std::uint32_t p = page_count; p < covered; ++p) free_pages.push_back(p);
    const std::vector<std::uint8_t> row = build_usage_map_over(version(), global_row_size(), free_pages, map_pages, sink_);
    std::memcpy(&global_page_[global_row_start_], row.data(), row.size());
    out_.write_page(kGlobalUsageMapPage, global_page_);
  }

  const DatabaseFile& source_;
  const std::vector<AddedTable>& added_;
  const SalvagePlan& plan_;
  OutputFile& out_;
  KeyContext keys_;
  PageAllocator allocator_;
  AllocatingSink sink_;
  TableIdMap ids_;
  std::vector<Loss> losses_;
  PlannedTable catalog_;
  std::vector<PlannedTable> group1_, group2_;
  bool adds_error_table_ = false;
  std::uint32_t error_table_id_ = 0;
  std::vector<std::pair<std::string, std::uint32_t>> added_ids_;  // name, new id
  std::map<std::uint32_t, std::vector<std::vector<std::uint8_t>>> definitions_;  // by new id
  std::vector<MapRequest> requests_;
  std::vector<std::uint8_t> global_page_;
  std::size_t global_row_start_ = 0;
};

[[noreturn]] void refuse_unreadable(const CheckReport& report, const std::string& path) {
  std::string first;
  for (const Finding& f : report.findings)
    if (f.severity == Severity::Damage) {
      first = (f.table.empty() ? std::string() : "table \"" + f.table + "\": ") + f.message;
      break;
    }
  throw Failure(errnum::kJetCorrupt, "The database \"" + path + "\" cannot be repaired: its catalog cannot be read (" +
                                         first + "). Nothing was written; repair it from a backup.");
}

void require_clean(const CheckReport& report, const std::string& path) {
  if (report.clean()) return;
  const Finding& f = report.findings.front();
  throw Failure(errnum::kJetCorrupt, "The compacted database \"" + path + "\" failed its closing check (" +
                                         (f.table.empty() ? std::string() : "table \"" + f.table + "\": ") + f.message +
                                         "). It was not kept; the source is unchanged.");
}

// The closing check reads the new file back once, and the verification
// compares what it read (its digests of every table's rows and index
// entries) with what the copy wrote, then the definitions, usage maps and
// ids, which it reads itself. The check shares the tables out among
// threads of their own, each reading through a handle of its own and
// telling the meter its pages: the copy is done, and this is the time the
// caller waits on.
constexpr unsigned kClosingCheckThreads = 2;

void verify_and_check(const std::string& written_path, const std::vector<CompactedTable>& tables, const TableIdMap& ids,
                      const SalvagePlan& source, CompactionMeter& meter, const std::string& destination) {
  DatabaseFile written(written_path);
  meter.start(CompactionMeter::Phase::Verify, written.pages().page_count());
  written.observe_fetches([&meter](std::uint32_t pages) { meter.advance(pages); });
  ReadBackDigests read_back(tables);
  const CheckReport closing = check_integrity_on_threads(written, kClosingCheckThreads, read_back.observers());
  require_clean(closing, destination);
  verify_compaction(written, tables, ids, read_back, source, closing.salvage);
}

// The copy of the source into a new file under the destination's
// temporary name, following `check`'s plan.
struct Copy {
  std::unique_ptr<OutputFile> out;
  std::vector<CompactedTable> tables;
  TableIdMap ids;
  std::vector<Loss> losses;
};

Copy copy_source(const DatabaseFile& input, const CheckReport& check, const std::string& destination,
                 const std::vector<AddedTable>& added) {
  Copy copy;
  // No one but those who may read the source may read its copy.
  copy.out = std::make_unique<OutputFile>(destination, input.pages().page_size(),
                                          input.pages().codec(), input.pages().permissions() & 0666);
  Compaction compaction(input, check, *copy.out, added);
  copy.tables = compaction.run();
  copy.ids = compaction.ids();
  copy.losses = compaction.losses();
  return copy;
}

// The full check, on a handle of its own and a thread of its own, while
// this thread copies the source under the plan the file would have were it
// sound (CheckDepth::PlanOfASoundFile). That copy is kept only when the
// full check finds no damage and decides the very same plan; otherwise it
// is thrown away and the copy made again under the full check's plan. The
// copy of a sound file thus costs no more than the longer of the two, and
// a damaged file is still judged whole before anything it left is used.
// Progress counts the pages both read, each thread telling its own.
std::optional<Copy> copy_beside_the_check(const std::string& source, DatabaseFile& input,
                                          const CheckReport& presumed, const std::string& destination,
                                          const std::vector<AddedTable>& added, CompactionMeter& meter,
                                          CheckReport& check) {
  meter.start(CompactionMeter::Phase::CheckAndCopy);
  auto own = std::make_unique<DatabaseFile>(source);
  // The plan is only worth anything for the very file being copied.
  if (!own->pages().same_file_as(input.pages()))
    throw Failure(errnum::kJetCannotOpen, "The database file '" + source +
                                              "' was replaced by another file while it was being compacted. "
                                              "Nothing was written.");
  // The check and the copy walk the same tables in about the same order:
  // what one of them reads, the other takes from the runs they share. The
  // check's handle reads alongside before the copy begins, and is closed
  // as soon as the check ends, so that neither walk waits for the other
  // where it is not there to follow.
  own->read_alongside(input);
  own->observe_fetches([&meter](std::uint32_t pages) { meter.advance(pages); });
  std::future<CheckReport> full = std::async(std::launch::async, [own = std::move(own)]() mutable {
    const std::unique_ptr<DatabaseFile> handle = std::move(own);
    return check_integrity(*handle);
  });
  input.observe_fetches([&meter](std::uint32_t pages) { meter.advance(pages); });
  std::optional<Copy> copy;
  try {
    copy = copy_source(input, presumed, destination, added);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
    // Damage the presumed plan did not foresee: the full check finds it.
  }
  input.read_alone();
  check = full.get();
  input.observe_fetches([&meter](std::uint32_t pages) { meter.advance(pages); });
  if (copy && (!check.sound() || !same_salvage(presumed.salvage, check.salvage))) copy.reset();
  return copy;
}

}  // namespace

CompactionReport compact_database(const std::string& source, const std::string& destination,
                                  const CompactionProgress& progress, const std::vector<AddedTable>& added) {
  DatabaseFile input(source);
  OutputFile::check_destination(destination);
  CompactionMeter meter(progress, input.pages().page_count());
  const CheckReport presumed = check_integrity(input, CheckDepth::PlanOfASoundFile);
  CheckReport check;
  std::optional<Copy> copy;
  if (presumed.salvage.catalog_readable) {
    copy = copy_beside_the_check(source, input, presumed, destination, added, meter, check);
  } else {
    input.observe_fetches([&meter](std::uint32_t pages) { meter.advance(pages); });
    meter.start(CompactionMeter::Phase::Check);
    check = check_integrity(input);
  }
  if (!check.salvage.catalog_readable) refuse_unreadable(check, source);
  if (!copy) {
    meter.start(CompactionMeter::Phase::Copy);
    copy = copy_source(input, check, destination, added);
  }
  // The result reaches the disk while it is read back: the two reads see
  // the written pages either way, and the name comes only after both.
  copy->out->finish_writing();
  std::future<void> flushed = std::async(std::launch::async, [&copy] { copy->out->flush(); });
  verify_and_check(copy->out->temporary_path(), copy->tables, copy->ids, check.salvage, meter, destination);
  flushed.get();
  copy->out->commit();
  meter.finish();
  return CompactionReport{check.findings, copy->losses};
}

}  // namespace mervane::jet
