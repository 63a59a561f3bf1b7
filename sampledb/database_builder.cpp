// Database builder: see database_builder.h. The file is written in this
// order: the user tables one after another, in the order the description
// lists them (definition pages numbered first, then data pages, long values
// and index pages as they fill), in an ACE file the complex columns' hidden
// tables after them, the system tables on their pinned pages 2
// to 5, the usage-map rows and the type-5 pages of large maps, every
// definition with its usage-map pointers and foreign keys' related pages
// filled in, the global usage map (page 1) and the header page (page 0).

#include "sampledb/database_builder.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/failure.h"
#include "sampledb/bloat.h"
#include "sampledb/complex_columns.h"
#include "sampledb/header_page.h"
#include "sampledb/referenced_keys.h"
#include "sampledb/relationship_layout.h"
#include "jet/write/row_encoder.h"
#include "sampledb/system_tables.h"
#include "jet/write/table_def_encoder.h"
#include "sampledb/table_layout.h"
#include "jet/write/text_encoder.h"
#include "sampledb/value_generator.h"
#include "jet/write/output_file.h"
#include "jet/write/data_page_builder.h"
#include "jet/write/index_tree_builder.h"
#include "jet/write/long_value_writer.h"
#include "jet/write/page_allocator.h"
#include "jet/compact/table_compaction.h"
#include "jet/format/index_entry_order.h"
#include "jet/key/index_key.h"
#include "jet/write/usage_map_builder.h"
#include "jet/os/utf8_path.h"

namespace mervane::jet::sampledb {

namespace {

// Long values up to this many bytes are kept in the row itself.
constexpr std::size_t kInlineLongValue = 64;

// The pages of the file, numbered and written; deleted slots are flagged
// as their pages go out.
class PageOutput {
 public:
  PageOutput(JetVersion version, std::uint8_t ace_version, bool letters_apart, const std::string& path)
      : version_(version), keys_(header_key_context(version, ace_version)), file_(path, page_size_of(version), nullptr, 0666),
        allocator_(pinned_pages()) {
    keys_.letters_apart = letters_apart;
  }

  JetVersion version() const { return version_; }
  const KeyContext& key_context() const { return keys_; }
  // Jet 4 files end at 2 GB and Jet 3 files at 1 GB: past that the
  // engine (and the usage maps) cannot address them.
  std::uint32_t allocate() {
    const std::uint64_t limit = version_ == JetVersion::Jet4 ? (std::uint64_t{2} << 30) : (std::uint64_t{1} << 30);
    if (static_cast<std::uint64_t>(allocator_.page_count() + 1) * page_size_of(version_) > limit) {
      throw Failure(errnum::kJetDiskFull, std::string("The database would grow past ") +
                                              (version_ == JetVersion::Jet4 ? "2 GB, the largest Jet 4 file" : "1 GB, the largest Jet 3 file") +
                                              ". Ask for fewer or smaller rows.");
    }
    return allocator_.allocate();
  }
  std::uint32_t page_count() const { return allocator_.page_count(); }
  void write(std::uint32_t number, std::vector<std::uint8_t> page) {
    deleted_.apply(version_, number, page);
    file_.write_page(number, page);
  }
  bool written(std::uint32_t number) const { return file_.written(number); }
  DeletedSlots& deleted() { return deleted_; }
  OutputFile& file() { return file_; }
  // The engine's page builders number and write their pages here.
  PageSink& sink() { return sink_; }
  // The same for pages of long values that only deleted rows held.
  PageSink& stale_sink() { return stale_sink_; }

 private:
  static std::set<std::uint32_t> pinned_pages() {
    std::set<std::uint32_t> pinned{0, kGlobalUsageMapPage};
    for (std::uint32_t i = 0; i < kSystemTableCount; ++i) pinned.insert(kFirstSystemTablePage + i);
    return pinned;
  }

  // `stale`: the pages hold only long values of deleted rows and old
  // copies of rewritten ones, every row of which is flagged deleted, each
  // link of a chain as well, as the engine frees them.
  class Sink : public PageSink {
   public:
    Sink(PageOutput& out, bool stale) : out_(out), stale_(stale) {}
    std::uint32_t allocate() override { return out_.allocate(); }
    void write(std::uint32_t number, std::span<const std::uint8_t> page) override {
      std::vector<std::uint8_t> bytes(page.begin(), page.end());
      if (stale_) {
        const std::size_t count_at = row_count_offset(out_.version());
        const std::uint16_t rows = get_u16(&bytes[count_at]);
        for (std::uint16_t slot = 0; slot < rows; ++slot) out_.deleted().add(number, slot);
      }
      out_.write(number, std::move(bytes));
    }

   private:
    PageOutput& out_;
    bool stale_;
  };

  JetVersion version_;
  KeyContext keys_;
  OutputFile file_;
  PageAllocator allocator_;
  DeletedSlots deleted_;
  Sink sink_{*this, false};
  Sink stale_sink_{*this, true};
};

// A usage map to build once every page is known, and where its pointer goes.
struct MapRequest {
  UsageMapPointer* target;
  std::vector<std::uint32_t> pages;
};

struct WrittenTable {
  TableLayout layout;
  std::vector<std::uint32_t> definition_pages;
  std::vector<std::uint32_t> pages;  // every page the table took, definition included
  BuiltTable summary;
};

Value row_number(std::uint64_t row) {
  Value v;
  v.kind = ValueKind::Integer;
  v.integer = static_cast<std::int64_t>(row + 1);
  return v;
}

// Writes the rows, long values and indexes of one table.
class TableWriter {
 public:
  // `references`: the enforced relationships whose many side the table is.
  TableWriter(PageOutput& out, const TableSpec& spec, WrittenTable& table, const ValueGenerator* generator,
              const std::vector<bool>* deleted_rows, std::vector<const ReferencedKeys*> references)
      : out_(out), spec_(spec), table_(table), generator_(generator), deleted_rows_(deleted_rows),
        references_(std::move(references)), rows_(out.version(), table.definition_pages.front()),
        keys_(table.layout.def.real_indexes.size()) {}

  void run() {
    for (std::uint64_t r = 0; r < spec_.rows; ++r) write_row(r);
    close_data_page();
    for (auto& [number, writer] : long_values_) {
      writer->finish();
      note_pages(writer->pages());
    }
    build_indexes();
  }

  // Keep the values of the rows deleted in the table's summary.
  void record_deleted_rows() { record_deleted_ = true; }

  const std::vector<std::uint32_t>& data_pages() const { return data_pages_; }
  const std::vector<std::vector<std::uint32_t>>& index_pages() const { return index_pages_; }
  std::vector<std::uint32_t> long_value_pages(std::uint16_t column) const {
    std::vector<std::uint32_t> pages;
    for (bool stale : {false, true}) {
      auto found = long_values_.find(std::make_pair(column, stale));
      if (found != long_values_.end()) pages.insert(pages.end(), found->second->pages().begin(), found->second->pages().end());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }

 private:
  JetVersion version() const { return out_.version(); }

  std::vector<Value> values_of(std::uint64_t row, std::uint32_t version) const {
    if (spec_.values) {
      std::vector<Value> v = spec_.values(row);
      if (v.size() != spec_.columns.size())
        throw Failure(errnum::kJetSyntax, "Table \"" + spec_.name + "\": row " + std::to_string(row) + " has " +
                                              std::to_string(v.size()) + " values for " +
                                              std::to_string(spec_.columns.size()) + " columns.");
      // A complex column holds its row's number, whatever the description says.
      for (std::size_t c = 0; c < v.size(); ++c)
        if (spec_.columns[c].type == ColumnType::Complex) v[c] = row_number(row);
      if (version > 0) {
        // An earlier copy of each long value: the same bytes, reversed.
        for (Value& value : v) {
          std::reverse(value.text.begin(), value.text.end());
          std::reverse(value.bytes.begin(), value.bytes.end());
        }
      }
      return v;
    }
    return generator_->row(row, version);
  }

  RowFate fate_of(std::uint64_t row) const {
    if (deleted_rows_ != nullptr) return RowFate{(*deleted_rows_)[row], false};
    return generator_ != nullptr ? row_fate(spec_, *generator_, row) : RowFate{};
  }

  // Each column has two writers: one for live values and one for the
  // values of deleted rows and the old copies of rewritten ones, so that a
  // page of live values never holds a deleted row (some readers misjudge
  // the length of a long-value row that follows a deleted one).
  LongValueWriter& long_value_writer(std::uint16_t column, bool stale) {
    const auto key = std::make_pair(column, stale);
    auto found = long_values_.find(key);
    if (found != long_values_.end()) return *found->second;
    auto writer = std::make_unique<LongValueWriter>(version(), stale ? out_.stale_sink() : out_.sink());
    return *long_values_.emplace(key, std::move(writer)).first->second;
  }

  // Stores a long value and returns its field; `stored` collects where.
  std::vector<std::uint8_t> store(const Column& column, std::span<const std::uint8_t> bytes,
                                  std::vector<std::uint32_t>* stored, bool stale) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool in_row = bytes.size() <= kInlineLongValue;
    std::vector<std::uint8_t> field(long_value::kFieldSize + (in_row ? bytes.size() : 0), 0);
    if (in_row) {
      put_u32(field.data(), length | long_value::kInline);
      std::copy(bytes.begin(), bytes.end(), field.begin() + long_value::kFieldSize);
      return field;
    }
    const bool chained = bytes.size() > DataPageBuilder::max_row_size(version());
    const std::uint32_t pointer = long_value_writer(column.number, stale).write(bytes, chained);
    put_u32(field.data(), length | (chained ? 0 : long_value::kSinglePage));
    put_u32(field.data() + long_value::kPointer, pointer);
    if (stored != nullptr) stored->push_back(pointer);
    return field;
  }

  void flag_deleted(const std::vector<std::uint32_t>& pointers) {
    for (std::uint32_t p : pointers) out_.deleted().add(pointer_page(p), pointer_row(p));
  }

  // A rewritten row's long values were first stored as other values, which
  // the rewrite left behind as deleted long-value rows.
  void store_old_copies(std::uint64_t row) {
    const std::vector<Value> old = values_of(row, 1);
    std::vector<std::uint32_t> stored;
    for (const Column& c : table_.layout.all_columns) {
      const Value& v = old[c.number];
      if (!c.long_value() || v.kind == ValueKind::Null) continue;
      std::vector<std::uint8_t> bytes = v.kind == ValueKind::Text ? text_bytes(v.text) : v.bytes;
      // A short old copy fits one long-value row, so one flag deletes it.
      bytes.resize(std::min(bytes.size(), DataPageBuilder::max_row_size(version())));
      if (bytes.size() <= kInlineLongValue) bytes.resize(kInlineLongValue + 1, 0x20);
      store(c, bytes, &stored, true);
    }
    flag_deleted(stored);
  }

  std::vector<std::uint8_t> text_bytes(const std::string& text) const;

  void write_row(std::uint64_t r) {
    const RowFate fate = fate_of(r);
    if (fate.rewritten) {
      store_old_copies(r);
      ++table_.summary.rewritten_rows;
    }
    const std::vector<Value> values = values_of(r, 0);
    std::vector<std::uint32_t> stored;
    std::uint64_t long_bytes = 0;
    const StoreLongValue keep = [&](const Column& c, std::span<const std::uint8_t> bytes) {
      long_bytes += bytes.size();
      return store(c, bytes, &stored, fate.deleted);
    };
    std::size_t in_row = table_.layout.all_columns.size();
    for (std::size_t i = 0; i < spec_.columns.size(); ++i)
      if (spec_.columns[i].added_at_row > r) in_row = std::min(in_row, i);
    std::vector<Value> row_values = values;
    for (std::size_t i = in_row; i < row_values.size(); ++i) row_values[i] = Value{};
    const std::vector<std::uint8_t> bytes = encode_row(version(), table_.layout.all_columns, in_row, row_values, keep);
    if (bytes.size() > DataPageBuilder::max_row_size(version())) {
      throw Failure(errnum::kJetSyntax, "Table \"" + spec_.name + "\": row " + std::to_string(r) + " takes " +
                                            std::to_string(bytes.size()) + " bytes, more than a page holds (" +
                                            std::to_string(DataPageBuilder::max_row_size(version())) +
                                            "). Make the columns shorter or use memo columns.");
    }
    if (!fate.deleted) check_references(r, row_values);
    const std::uint32_t pointer = add_to_page(bytes);
    if ((fate.deleted || spec_.dropped) && record_deleted_) record_deleted(row_values);
    if (fate.deleted) {
      out_.deleted().add(pointer_page(pointer), pointer_row(pointer));
      flag_deleted(stored);
      ++table_.summary.deleted_rows;
      return;
    }
    ++table_.summary.live_rows;
    table_.summary.live_bytes += bytes.size() + long_bytes;
    add_keys(row_values, pointer);
  }

  void record_deleted(const std::vector<Value>& values) {
    std::vector<Value> listed;
    for (std::size_t i = 0; i < spec_.columns.size(); ++i)
      if (!spec_.columns[i].deleted) listed.push_back(values[i]);
    table_.summary.deleted_values.push_back(std::move(listed));
  }

  std::uint32_t add_to_page(const std::vector<std::uint8_t>& bytes) {
    if (page_number_ != 0 && !rows_.fits(bytes.size())) close_data_page();
    if (page_number_ == 0) {
      page_number_ = out_.allocate();
      data_pages_.push_back(page_number_);
      table_.pages.push_back(page_number_);
    }
    return make_pointer(page_number_, static_cast<std::uint8_t>(rows_.add(bytes)));
  }

  void close_data_page() {
    if (page_number_ == 0) return;
    out_.write(page_number_, rows_.finish());
    page_number_ = 0;
  }

  void check_references(std::uint64_t r, const std::vector<Value>& values) const {
    for (const ReferencedKeys* keys : references_) {
      if (keys->refers_to_a_row(values)) continue;
      throw Failure(errnum::kJetSyntax, "Table \"" + spec_.name + "\": row " + std::to_string(r) +
                                            " refers to a row that relationship \"" + keys->relationship().name +
                                            "\" does not find. Give its columns keys of live rows, or null.");
    }
  }

  // An index that ignores nulls has no entry for a row whose key columns
  // are all null.
  bool keyed(std::size_t index, const std::vector<Value>& values) const {
    if (!table_.layout.ignore_nulls[index]) return true;
    const std::vector<std::size_t>& columns = table_.layout.index_columns[index];
    return std::any_of(columns.begin(), columns.end(), [&](std::size_t at) { return values[at].kind != ValueKind::Null; });
  }

  void add_keys(const std::vector<Value>& values, std::uint32_t pointer) {
    const KeyContext& context = out_.key_context();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (!keyed(i, values)) continue;
      std::vector<std::uint8_t> key;
      for (std::size_t at : table_.layout.index_columns[i]) {
        const Column& column = table_.layout.all_columns[at];
        if (!append_key_part(context, column, true, values[at], key)) refuse_key(table_.layout.index_names[i], column);
      }
      keys_[i].push_back(leaf_entry_bytes(key, pointer));
    }
  }

  [[noreturn]] void refuse_key(const std::string& index, const Column& column) const {
    throw Failure(errnum::kJetSyntax,
                  "Table \"" + spec_.name + "\": index \"" + index + "\" cannot key a value of column \"" +
                      column.name + "\": its type is not indexed, or its text holds a character outside the " +
                      (version() == JetVersion::Jet3 ? "Windows-1252 characters" : "General sort order's tables") +
                      ". Leave such values out of indexed columns.");
  }

  void build_indexes() {
    const std::size_t pointer_size = index_page::kRowPointerSize;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      std::vector<std::vector<std::uint8_t>>& entries = keys_[i];
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return leaf_entry_before(a, b); });
      IndexTreeBuilder tree(version(), table_.definition_pages.front(), out_.sink());
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (table_.layout.unique[i] && e > 0 && entries[e].size() == entries[e - 1].size() &&
            std::equal(entries[e].begin(), entries[e].end() - pointer_size, entries[e - 1].begin())) {
          throw Failure(errnum::kJetSyntax, "Table \"" + spec_.name + "\": unique index \"" + table_.layout.index_names[i] +
                                                "\" would hold the same key twice. Give its columns distinct values.");
        }
        tree.add_leaf_entry(entries[e]);
      }
      RealIndex& ri = table_.layout.def.real_indexes[i];
      ri.first_page = tree.finish();
      ri.row_count_stat = static_cast<std::uint32_t>(entries.size());
      index_pages_.push_back(tree.pages());
      note_pages(tree.pages());
      std::vector<std::vector<std::uint8_t>>().swap(entries);
    }
  }

  void note_pages(const std::vector<std::uint32_t>& pages) {
    table_.pages.insert(table_.pages.end(), pages.begin(), pages.end());
  }

  PageOutput& out_;
  const TableSpec& spec_;
  WrittenTable& table_;
  const ValueGenerator* generator_;
  const std::vector<bool>* deleted_rows_;
  bool record_deleted_ = false;
  std::vector<const ReferencedKeys*> references_;
  DataPageBuilder rows_;
  std::uint32_t page_number_ = 0;
  std::vector<std::uint32_t> data_pages_;
  std::map<std::pair<std::uint16_t, bool>, std::unique_ptr<LongValueWriter>> long_values_;
  std::vector<std::vector<std::vector<std::uint8_t>>> keys_;
  std::vector<std::vector<std::uint32_t>> index_pages_;
};

std::vector<std::uint8_t> TableWriter::text_bytes(const std::string& text) const {
  return version() == JetVersion::Jet3 ? encode_cp1252(text) : encode_ucs2(text);
}

class Builder {
 public:
  // Relationships are checked before the file is made.
  Builder(const DatabaseSpec& spec, const std::string& path)
      : spec_(with_complex_column_indexes(spec)), relationships_(resolve_relationships(spec_)),
        out_(spec.version, spec.ace_version, spec.text_keys_letters_apart, path) {}

  BuildReport run() {
    std::vector<CatalogTable> catalog;
    for (std::size_t t = 0; t < spec_.tables.size(); ++t) {
      const TableSpec& table = spec_.tables[t];
      if (table.linked_odbc && table.rows != 0)
        throw Failure(errnum::kJetSyntax, "Table \"" + table.name + "\": a linked table holds no rows of its own");
      ValueGenerator generator(spec_, t);
      WrittenTable& written = add_table(table, tdef::kUserTable, {}, foreign_keys_of(relationships_, t));
      number_complex_columns(t, written);
      write_table(table, written, &generator, nullptr, references_from(t));
      catalog.push_back(CatalogTable{table.name, written.definition_pages.front(), table.dropped, table.linked_odbc});
    }
    for (const std::string& name : spec_.linked_tables) catalog.push_back(CatalogTable{name, 0, false, false, true});
    if (spec_.ace_version != 0) write_complex_column_tables(catalog);
    link_foreign_keys();
    SystemTables system = system_tables(spec_.version, spec_.created, catalog, catalog_relationships());
    for (std::uint32_t i = 0; i < kSystemTableCount; ++i) {
      WrittenTable& written = add_table(system.tables[i], tdef::kSystemTable, {kFirstSystemTablePage + i}, {});
      write_table(system.tables[i], written, nullptr, &system.deleted_rows[i], {});
    }
    write_usage_maps();
    for (const auto& table : tables_) write_definition(*table);
    write_global_map();
    out_.write(0, build_header_page(spec_.version, spec_.created, header_sort_order(spec_.ace_version), kWindows1252,
                                    spec_.ace_version));
    out_.file().flush();
    out_.file().commit();
    return report();
  }

 private:
  JetVersion version() const { return spec_.version; }

  WrittenTable& add_table(const TableSpec& table, std::uint8_t type, std::vector<std::uint32_t> pages,
                          const std::vector<ForeignKeyLayout>& foreign_keys) {
    auto written = std::make_unique<WrittenTable>();
    written->layout = lay_out_table(version(), table, type, foreign_keys);
    if (pages.empty()) {
      std::size_t count = table_def_page_count(version(), encode_table_def(version(), written->layout.def).size());
      for (std::size_t i = 0; i < count; ++i) pages.push_back(out_.allocate());
    }
    written->definition_pages = pages;
    written->pages = pages;
    written->summary.name = table.name;
    written->summary.definition_page = pages.front();
    written->summary.dropped = table.dropped;
    tables_.push_back(std::move(written));
    return *tables_.back();
  }

  // A table's complex columns take their numbers among the database's, and
  // its counter the number of its last row.
  void number_complex_columns(std::size_t t, WrittenTable& written) {
    bool any = false;
    for (const ComplexColumnPlace& place : complex_columns_of(spec_)) {
      if (place.table != t) continue;
      any = true;
      const auto number = static_cast<std::uint16_t>(place.column);
      for (Column& c : written.layout.all_columns)
        if (c.number == number) c.complex_id = place.complex_id;
      for (Column& c : written.layout.def.columns)
        if (c.number == number) c.complex_id = place.complex_id;
    }
    if (any) written.layout.def.complex_autonumber = static_cast<std::uint32_t>(spec_.tables[t].rows);
  }

  // What an ACE file holds for complex columns: each one's flat table, the
  // template tables of every kind, and MSysComplexColumns tying them
  // together by table id (complex_columns.h).
  void write_complex_column_tables(std::vector<CatalogTable>& catalog) {
    std::vector<ComplexColumnRow> rows;
    std::vector<std::string> templates_of_rows;
    for (const ComplexColumnPlace& place : complex_columns_of(spec_)) {
      FlatTable flat = flat_table(spec_, place);
      const TableSpec& table = hidden_tables_.emplace_back(std::move(flat.table));
      WrittenTable& written = add_table(table, tdef::kUserTable, {}, {});
      write_table(table, written, nullptr, &flat.deleted, {});
      catalog.push_back(hidden_catalog_row(table, written));
      rows.push_back({spec_.tables[place.table].columns[place.column].name, 0, written.definition_pages.front(),
                      tables_[place.table]->definition_pages.front(), place.complex_id, table.dropped});
      templates_of_rows.push_back(flat.template_name);
    }
    std::map<std::string, std::uint32_t> template_ids;
    for (TableSpec& kind : complex_type_tables()) {
      const TableSpec& table = hidden_tables_.emplace_back(std::move(kind));
      WrittenTable& written = add_table(table, tdef::kUserTable, {}, {});
      write_table(table, written, nullptr, nullptr, {});
      catalog.push_back(hidden_catalog_row(table, written));
      template_ids[table.name] = written.definition_pages.front();
    }
    std::vector<bool> deleted;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].template_id = template_ids.at(templates_of_rows[i]);
      deleted.push_back(rows[i].deleted);
    }
    const TableSpec& columns = hidden_tables_.emplace_back(complex_columns_table(rows));
    WrittenTable& written = add_table(columns, tdef::kUserTable, {}, {});
    write_table(columns, written, nullptr, &deleted, {});
    catalog.push_back(hidden_catalog_row(columns, written));
  }

  static CatalogTable hidden_catalog_row(const TableSpec& table, const WrittenTable& written) {
    CatalogTable row{table.name, written.definition_pages.front(), table.dropped, false};
    row.flags = table.catalog_flags;
    return row;
  }

  // The keys of the one sides of the enforced relationships whose many
  // side is table `t`, made once and kept for the rest of the build.
  std::vector<const ReferencedKeys*> references_from(std::size_t t) {
    std::vector<const ReferencedKeys*> out;
    for (const Relationship& r : relationships_) {
      if (r.table != t || !r.enforced) continue;
      referenced_keys_.push_back(std::make_unique<ReferencedKeys>(spec_, r));
      out.push_back(referenced_keys_.back().get());
    }
    return out;
  }

  // Every user table's definition has its page now: each foreign key names
  // the other table's.
  void link_foreign_keys() {
    for (std::size_t t = 0; t < spec_.tables.size(); ++t) {
      TableLayout& layout = tables_[t]->layout;
      for (const ForeignKeyLayout& fk : layout.foreign_keys)
        for (LogicalIndex& li : layout.def.logical_indexes)
          if (li.number == fk.number) li.related_table_page = tables_[fk.related_table]->definition_pages.front();
    }
  }

  std::vector<CatalogRelationship> catalog_relationships() const {
    std::vector<CatalogRelationship> out;
    for (const Relationship& r : relationships_) {
      CatalogRelationship c{r.name, r.grbit, spec_.tables[r.table].name, {}, spec_.tables[r.referenced_table].name, {}};
      for (std::size_t i = 0; i < r.columns.size(); ++i) {
        c.columns.push_back(spec_.tables[r.table].columns[r.columns[i]].name);
        c.referenced_columns.push_back(spec_.tables[r.referenced_table].columns[r.referenced_columns[i]].name);
      }
      out.push_back(std::move(c));
    }
    for (const DatabaseSpec::LinkedRelationship& r : spec_.linked_relationships)
      out.push_back({r.name, relationship_flag::kNotEnforced, r.table, {r.column}, r.referenced_table, {r.referenced_column}});
    return out;
  }

  void write_table(const TableSpec& table, WrittenTable& written, const ValueGenerator* generator,
                   const std::vector<bool>* deleted_rows, std::vector<const ReferencedKeys*> references) {
    TableWriter writer(out_, table, written, generator, deleted_rows, std::move(references));
    if (generator != nullptr && spec_.record_deleted_rows) writer.record_deleted_rows();
    writer.run();
    TableDef& def = written.layout.def;
    def.row_count = static_cast<std::uint32_t>(written.summary.live_rows);
    def.first_page = written.definition_pages.front();
    def.pages = written.definition_pages;
    written.summary.pages = static_cast<std::uint32_t>(written.pages.size());
    if (table.dropped) {
      freed_.insert(freed_.end(), written.pages.begin(), written.pages.end());
      return;
    }
    requests_.push_back({&def.owned_pages, writer.data_pages()});
    std::vector<std::uint32_t> with_room;
    if (!writer.data_pages().empty()) with_room.push_back(writer.data_pages().back());
    requests_.push_back({&def.free_space_pages, with_room});
    for (std::size_t i = 0; i < def.real_indexes.size(); ++i)
      requests_.push_back({&def.real_indexes[i].owned_pages, writer.index_pages()[i]});
    for (ColumnUsageMaps& maps : def.column_usage_maps) {
      requests_.push_back({&maps.owned_pages, writer.long_value_pages(maps.column_number)});
      requests_.push_back({&maps.free_space_pages, {}});
    }
  }

  // Builds every usage map asked for and packs the rows into pages of
  // their own (owned by no table).
  void write_usage_maps() {
    DataPageBuilder page(version(), std::uint32_t{0});
    std::uint32_t number = 0;
    for (MapRequest& r : requests_) {
      const std::vector<std::uint8_t> row = build_usage_map(version(), r.pages, out_.sink());
      if (number != 0 && !page.fits(row.size())) {
        out_.write(number, page.finish());
        number = 0;
      }
      if (number == 0) number = out_.allocate();
      *r.target = UsageMapPointer{number, static_cast<std::uint8_t>(page.add(row))};
    }
    if (number != 0) out_.write(number, page.finish());
  }

  void write_definition(const WrittenTable& table) {
    const std::vector<std::uint8_t> stream = encode_table_def(version(), table.layout.def);
    std::vector<std::vector<std::uint8_t>> pages = split_table_def(version(), stream, table.definition_pages);
    for (std::size_t i = 0; i < pages.size(); ++i) out_.write(table.definition_pages[i], std::move(pages[i]));
  }

  // Row 0 of page 1 marks the free pages: those of dropped tables and the
  // ones past the end the map covers. A file larger than the inline map
  // covers gets a reference map whose type-5 pages come last.
  void write_global_map() {
    const std::size_t row_size = usage_map_row_size(version());
    const auto inline_bits = static_cast<std::uint32_t>((row_size - usage_map::kInlineBitmap) * 8);
    std::vector<std::uint32_t> map_pages;
    if (out_.page_count() > inline_bits) {
      const std::uint32_t span = usage_map_page_span(version());
      while (static_cast<std::uint64_t>(map_pages.size()) * span < out_.page_count()) map_pages.push_back(out_.allocate());
    }
    const std::uint32_t covered =
        map_pages.empty() ? inline_bits : static_cast<std::uint32_t>(map_pages.size()) * usage_map_page_span(version());
    std::vector<std::uint32_t> free_pages = freed_;
    for (std::uint32_t p = out_.page_count(); p < covered; ++p) free_pages.push_back(p);
    std::sort(free_pages.begin(), free_pages.end());
    const std::vector<std::uint8_t> row = build_usage_map_over(version(), row_size, free_pages, map_pages, out_.sink());
    DataPageBuilder page(version(), std::uint32_t{0});
    page.add(row);
    out_.write(kGlobalUsageMapPage, page.finish());
  }

  BuildReport report() const {
    BuildReport r;
    r.page_count = out_.page_count();
    r.file_size = static_cast<std::uint64_t>(r.page_count) * page_size_of(version());
    for (const auto& table : tables_) r.tables.push_back(table->summary);
    return r;
  }

  const DatabaseSpec spec_;
  std::vector<Relationship> relationships_;
  std::deque<TableSpec> hidden_tables_;  // the complex columns' tables, kept while their layouts refer to them
  PageOutput out_;
  std::vector<std::unique_ptr<ReferencedKeys>> referenced_keys_;
  std::vector<std::unique_ptr<WrittenTable>> tables_;
  std::vector<MapRequest> requests_;
  std::vector<std::uint32_t> freed_;
};

}  // namespace

std::uint64_t BuildReport::live_bytes() const {
  std::uint64_t total = 0;
  for (const BuiltTable& t : tables)
    if (!t.dropped) total += t.live_bytes;
  return total;
}

std::uint32_t BuildReport::live_pages() const {
  std::uint32_t freed = 0;
  for (const BuiltTable& t : tables)
    if (t.dropped) freed += t.pages;
  return page_count - freed;
}

BuildReport build_database(const DatabaseSpec& spec, const std::string& path) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(os::path_from_utf8(path), error))) {
    throw Failure(errnum::kJetExists, "The file \"" + path +
                                          "\" already exists, and the builder never overwrites a file. Choose another "
                                          "name or remove the file first.");
  }
  check_complex_columns(spec);
  if (spec.ace_version != 0 && (spec.version != JetVersion::Jet4 || !header::is_ace_version(spec.ace_version)))
    throw Failure(errnum::kJetSyntax, "An ACE database has header version 2 (Access 2007), 3 (2010), 4 (2013), 5 "
                                      "(2016) or 6 (2019) and Jet 4's pages; version " + std::to_string(spec.ace_version) +
                                          (spec.version == JetVersion::Jet4 ? "" : " of a Jet 3 file") + " is neither.");
  return Builder(spec, path).run();
}

}  // namespace mervane::jet::sampledb
