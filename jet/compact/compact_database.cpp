// DBEngine::CompactDatabase: copies a Jet database into a new, smaller file.
//
// The source is held exclusively and only read. It is first put through the
// integrity check, and a damaged source is refused before anything is
// written. The new file is then built in one pass over the source's tables:
//   page 0          the source's header page, unchanged
//   page 1          the global usage map, rebuilt
//   definitions     every table definition on its own page numbers
//   everything else packed densely around those pages, table by table: the
//                   rows, the long values, the rebuilt indexes; then the
//                   usage-map rows and the type-5 pages of large maps.
// The file is flushed, read back and compared with the source
// (compaction_verifier.h), checked once more with the integrity check, and
// only then given the destination's name. Any failure deletes it.

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "core/failure.h"
#include "jet/write/output_file.h"
#include "jet/compact/compaction_verifier.h"
#include "jet/compact/compact_database.h"
#include "jet/write/data_page_builder.h"
#include "jet/check/integrity_check.h"
#include "jet/write/page_allocator.h"
#include "jet/format/rc4.h"
#include "jet/compact/table_compaction.h"
#include "jet/write/table_def_builder.h"
#include "jet/write/usage_map_builder.h"

namespace mervane::jet {

namespace {

void refuse_damage(const CheckReport& report, const std::string& path, const std::string& role) {
  if (report.sound()) return;
  std::string first;
  for (const Finding& f : report.findings) {
    if (f.severity != Severity::Damage) continue;
    first = (f.table.empty() ? std::string() : "table \"" + f.table + "\": ") + f.message;
    break;
  }
  throw Failure(errnum::kJetCorrupt, "The " + role + " \"" + path + "\" is damaged (" +
                                         std::to_string(report.damage_count()) + " problem(s); first: " + first +
                                         "). Nothing was written; repair it from a backup.");
}

// The tables to copy: every table the catalog names, the catalog itself
// included, each once, in page order.
std::vector<TableDef> load_tables(const DatabaseFile& source) {
  std::map<std::uint32_t, std::string> names;
  names[kCatalogTableDefPage] = "MSysObjects";
  for (const CatalogEntry& e : source.tables(true)) names.emplace(e.table_page(), e.name);
  std::vector<TableDef> tables;
  for (const auto& [page, name] : names) {
    TableDef def = source.load_table_def(page);
    def.name = name;
    tables.push_back(std::move(def));
  }
  return tables;
}

struct MapRequest {
  std::size_t table = 0;
  std::size_t field = 0;  // offset of the pointer in the table definition
  std::vector<std::uint32_t> pages;
};

// Numbers pages with the allocator and writes them to the output file.
class AllocatingSink : public PageSink {
 public:
  AllocatingSink(PageAllocator& allocator, OutputFile& out) : allocator_(allocator), out_(out) {}
  std::uint32_t allocate() override { return allocator_.allocate(); }
  void write(std::uint32_t number, std::span<const std::uint8_t> page) override { out_.write_page(number, page); }

 private:
  PageAllocator& allocator_;
  OutputFile& out_;
};

class Compaction {
 public:
  Compaction(const DatabaseFile& source, OutputFile& out) : source_(source), out_(out) {}

  std::vector<CompactedTable> run(std::vector<TableDef> defs) {
    std::set<std::uint32_t> pinned{0, kGlobalUsageMapPage};
    for (const TableDef& def : defs) pinned.insert(def.pages.begin(), def.pages.end());
    allocator_.emplace(pinned);
    sink_.emplace(*allocator_, out_);
    PageSink& sink = *sink_;

    std::vector<CompactedTable> tables;
    for (TableDef& def : defs) tables.push_back(compact_table(source_, std::move(def), sink));
    std::vector<TableDefBuilder> definitions = rewrite_definitions(tables);
    write_usage_maps(definitions);
    locate_global_map();
    std::vector<std::uint32_t> global_map_pages = number_global_map_pages();
    for (const TableDefBuilder& d : definitions) write_definition(d);
    write_header();
    write_global_map(global_map_pages);
    return tables;
  }

 private:
  JetVersion version() const { return source_.version(); }
  std::uint32_t page_size() const { return source_.pages().page_size(); }

  std::vector<TableDefBuilder> rewrite_definitions(const std::vector<CompactedTable>& tables) {
    std::vector<TableDefBuilder> definitions;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const CompactedTable& table = tables[t];
      std::vector<std::vector<std::uint8_t>> pages;
      for (std::uint32_t p : table.def.pages) pages.push_back(source_.pages().read_page(p));
      TableDefBuilder d(version(), table.def, std::move(pages), table.def.pages);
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
      }
      for (const TableDefOffsets::ColumnMaps& c : f.column_maps) {
        auto found = table.long_value_pages.find(c.column_number);
        std::vector<std::uint32_t> pages_of_column =
            found == table.long_value_pages.end() ? std::vector<std::uint32_t>{} : found->second;
        if (d.read_u32(c.owned_pages) != 0) requests_.push_back({t, c.owned_pages, pages_of_column});
        if (d.read_u32(c.free_space_pages) != 0) requests_.push_back({t, c.free_space_pages, {}});
      }
      definitions.push_back(std::move(d));
    }
    return definitions;
  }

  // Builds every usage map asked for, packs the map rows into pages of
  // their own and points the definitions at them.
  void write_usage_maps(std::vector<TableDefBuilder>& definitions) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (const MapRequest& r : requests_) rows.push_back(build_usage_map(version(), r.pages, *sink_));
    DataPageBuilder page(version(), std::uint32_t{0});  // map-row pages have no owner
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (number != 0 && !page.fits(rows[i].size())) {
        out_.write_page(number, page.finish());
        number = 0;
      }
      if (number == 0) number = allocator_->allocate();
      std::uint16_t slot = page.add(rows[i]);
      definitions[requests_[i].table].put_u32(requests_[i].field, make_pointer(number, static_cast<std::uint8_t>(slot)));
    }
    if (number != 0) out_.write_page(number, page.finish());
  }

  // The global usage map is row 0 of page 1; it is rebuilt in place, in a
  // row as long as the source's.
  void locate_global_map() {
    global_page_ = source_.pages().read_page(kGlobalUsageMapPage);
    std::size_t slots = row_count_offset(version());
    if (global_page_[0] != page_type::kData || get_u16(&global_page_[slots]) == 0) {
      throw Failure(errnum::kJetCorrupt, "Page 1 of the source should hold the global usage map but does not.");
    }
    global_row_start_ = get_u16(&global_page_[slots + 2]) & data_page::kOffsetMask;
    if (global_row_start_ + usage_map::kInlineBitmap + 1 > global_page_.size()) {
      throw Failure(errnum::kJetCorrupt, "The global usage map on page 1 of the source is cut short.");
    }
  }
  std::size_t global_row_size() const { return global_page_.size() - global_row_start_; }
  std::uint32_t global_inline_bits() const {
    return static_cast<std::uint32_t>((global_row_size() - usage_map::kInlineBitmap) * 8);
  }

  // A file past what the inline global map covers gets a reference map;
  // its type-5 pages are numbered last, so that they cover them too.
  std::vector<std::uint32_t> number_global_map_pages() {
    std::uint32_t inline_bits = global_inline_bits();
    std::vector<std::uint32_t> numbers;
    if (allocator_->page_count() <= inline_bits) return numbers;
    std::uint32_t span = usage_map_page_span(version());
    while (static_cast<std::uint64_t>(numbers.size()) * span < allocator_->page_count()) {
      numbers.push_back(allocator_->allocate());
    }
    return numbers;
  }

  void write_definition(const TableDefBuilder& d) {
    for (std::size_t i = 0; i < d.pages().size(); ++i) out_.write_page(d.page_numbers()[i], d.pages()[i]);
  }

  void write_header() {
    std::vector<std::uint8_t> page = source_.pages().read_page(0);
    // read_page hands the header out unmasked; the file keeps it masked.
    std::size_t length = version() == JetVersion::Jet3 ? header::kMaskLengthJet3 : header::kMaskLengthJet4;
    rc4_apply(header::kMaskKey, sizeof header::kMaskKey, page.data() + header::kMaskStart, length);
    out_.write_page(0, page);
  }

  void write_global_map(const std::vector<std::uint32_t>& map_pages) {
    std::uint32_t page_count = allocator_->page_count();
    std::uint32_t covered = map_pages.empty() ? global_inline_bits()
                                              : static_cast<std::uint32_t>(map_pages.size()) * usage_map_page_span(version());
    // Pages the global map marks are free: gaps left between pinned pages,
    // and the pages past the end that the file may grow into.
    std::vector<std::uint32_t> free_pages;
    std::vector<std::uint8_t> blank(page_size(), 0);
    for (std::uint32_t p = 2; p < page_count; ++p) {
      if (out_.written(p) || std::count(map_pages.begin(), map_pages.end(), p) != 0) continue;
      out_.write_page(p, blank);
      free_pages.push_back(p);
    }
    for (std::uint32_t p = page_count; p < covered; ++p) free_pages.push_back(p);
    const std::vector<std::uint8_t> row = build_usage_map_over(version(), global_row_size(), free_pages, map_pages, *sink_);
    std::memcpy(&global_page_[global_row_start_], row.data(), row.size());
    out_.write_page(kGlobalUsageMapPage, global_page_);
  }

 private:
  const DatabaseFile& source_;
  OutputFile& out_;
  std::optional<PageAllocator> allocator_;
  std::optional<AllocatingSink> sink_;
  std::vector<MapRequest> requests_;
  std::vector<std::uint8_t> global_page_;
  std::size_t global_row_start_ = 0;
};

}  // namespace

void compact_database(const std::string& source, const std::string& destination) {
  DatabaseFile input(source);
  OutputFile::check_destination(destination);
  refuse_damage(check_integrity(input), source, "database");
  // No one but those who may read the source may read its copy.
  OutputFile out(destination, input.pages().page_size(), input.pages().header().database_key,
                 input.pages().permissions() & 0666);

  Compaction compaction(input, out);
  std::vector<CompactedTable> tables = compaction.run(load_tables(input));
  out.flush();
  {
    DatabaseFile written(out.temporary_path());
    verify_compaction(written, tables);
    refuse_damage(check_integrity(written), destination, "compacted database");
  }
  out.commit();
}

}  // namespace mervane::jet
