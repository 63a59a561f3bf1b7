// Complex columns' hidden tables: see complex_columns.h. A row's values are
// drawn from the seed, the table, the column and the row alone, so the
// builder and a test that checks what readers make of the file draw the
// same ones.

#include "sampledb/complex_columns.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/failure.h"
#include "sampledb/bloat.h"
#include "sampledb/value_generator.h"

namespace mervane::jet::sampledb {

namespace {

constexpr std::size_t kLongestName = 64;  // the engine's limit on object names
constexpr std::uint16_t kNameLength = 255;

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t hash_of(const std::string& s, std::uint64_t h) {
  for (char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
  return h;
}

// The stream of a complex column's values.
std::uint64_t column_seed(const DatabaseSpec& spec, const ComplexColumnPlace& place) {
  const TableSpec& table = spec.tables[place.table];
  return mix(hash_of(table.columns[place.column].name, hash_of(table.name, spec.seed ^ 0xC0DE)));
}

// The 32 hex digits of a GUID Access would choose, drawn from `seed`.
std::string guid_digits(std::uint64_t seed) {
  char out[33];
  std::snprintf(out, sizeof out, "%016llX%016llX", static_cast<unsigned long long>(mix(seed)),
                static_cast<unsigned long long>(mix(seed + 1)));
  return out;
}

Value integer(std::int64_t v) {
  Value value;
  value.kind = ValueKind::Integer;
  value.integer = v;
  return value;
}

ColumnSpec plain(const std::string& name, ColumnType type, std::uint16_t length = 0) {
  return column(name, type, length);
}

ColumnSpec auto_number(const std::string& name) {
  ColumnSpec c = column(name, ColumnType::Long);
  c.auto_number = true;
  return c;
}

IndexSpec engine_index(const std::string& name, std::vector<std::string> columns, bool unique, bool primary_key = false) {
  IndexSpec index{name, std::move(columns), primary_key, unique};
  index.required = true;
  return index;
}

// The columns a kind's values have, as its template table lists them.
std::vector<ColumnSpec> value_columns(ComplexKind kind, std::uint16_t text_length) {
  if (kind == ComplexKind::Attachment) {
    return {plain("FileData", ColumnType::Ole), plain("FileFlags", ColumnType::Long),
            plain("FileName", ColumnType::Text, kNameLength), plain("FileTimeStamp", ColumnType::DateTime),
            plain("FileType", ColumnType::Text, kNameLength), plain("FileURL", ColumnType::Memo)};
  }
  return {plain("Value", ColumnType::Text, text_length)};
}

std::vector<std::uint8_t> drawn_bytes(std::uint64_t seed, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  for (std::size_t i = 0; i < length; i += 8) {
    const std::uint64_t r = mix(seed + i);
    for (std::size_t j = 0; j < 8 && i + j < length; ++j) out[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  return out;
}

// The values of the `k`-th value of a row, after the row's number (the
// value's own number comes last, as the flat table lists it).
std::vector<Value> value_of(const ColumnSpec& c, std::uint64_t seed, std::uint64_t k) {
  if (c.complex == ComplexKind::Attachment) {
    static const char* const kExtensions[] = {"txt", "pdf", "png", "csv"};
    const std::string extension = kExtensions[mix(seed ^ 0xE7) % 4];
    const std::size_t min = c.min_size > 0 ? c.min_size : 1;
    const std::size_t max = std::max(min, c.max_size > 0 ? c.max_size : 4000);
    const std::size_t size = min + static_cast<std::size_t>(mix(seed ^ 0x51) % (max - min + 1));
    // The number keeps a row's names apart, which its unique index needs.
    const std::string name = random_text(seed, 1 + mix(seed ^ 0x3A) % 12) + "-" + std::to_string(k) + "." + extension;
    return {binary_value(attachment_file_data(extension, drawn_bytes(seed ^ 0xDA7A, size))), Value{}, text_value(name), Value{},
            text_value(extension), Value{}};
  }
  const std::string number = std::to_string(k) + " ";
  const std::size_t room = c.length > number.size() ? c.length - number.size() : 0;
  return {text_value(number + random_text(seed, std::min<std::size_t>(room, 1 + mix(seed ^ 0x3A) % 16)))};
}

}  // namespace

std::vector<ComplexColumnPlace> complex_columns_of(const DatabaseSpec& spec) {
  std::vector<ComplexColumnPlace> out;
  for (std::size_t t = 0; t < spec.tables.size(); ++t)
    for (std::size_t c = 0; c < spec.tables[t].columns.size(); ++c)
      if (spec.tables[t].columns[c].type == ColumnType::Complex)
        out.push_back({t, c, static_cast<std::uint32_t>(out.size() + 1)});
  return out;
}

void check_complex_columns(const DatabaseSpec& spec) {
  for (const ComplexColumnPlace& place : complex_columns_of(spec)) {
    const TableSpec& table = spec.tables[place.table];
    const ColumnSpec& c = table.columns[place.column];
    const std::string what = "Table \"" + table.name + "\": complex column \"" + c.name + "\" ";
    if (spec.ace_version == 0)
      throw Failure(errnum::kJetSyntax, what + "needs an ACE file (access 2007 or later); Jet files have none.");
    if (c.complex == ComplexKind::None)
      throw Failure(errnum::kJetSyntax, what + "needs a kind: attachments or a multi-valued text.");
    if (c.complex == ComplexKind::MultiValuedText && (c.length < 3 || c.length > kNameLength))
      throw Failure(errnum::kJetSyntax, what + "needs a text length of 3 to 255.");
    if (c.deleted || c.added_at_row > 0 || table.linked_odbc)
      throw Failure(errnum::kJetSyntax, what + "cannot be dropped or added later, nor stand in a linked table.");
  }
}

DatabaseSpec with_complex_column_indexes(const DatabaseSpec& spec) {
  DatabaseSpec out = spec;
  for (const ComplexColumnPlace& place : complex_columns_of(spec)) {
    TableSpec& table = out.tables[place.table];
    const std::string& name = table.columns[place.column].name;
    const std::string index = name.substr(0, kLongestName - 33) + "_" + guid_digits(column_seed(spec, place) ^ 0x1D);
    table.indexes.push_back(engine_index(index, {name}, true));
  }
  return out;
}

FlatTable flat_table(const DatabaseSpec& spec, const ComplexColumnPlace& place) {
  const TableSpec& parent = spec.tables[place.table];
  const ColumnSpec& c = parent.columns[place.column];
  const std::uint64_t seed = column_seed(spec, place);
  FlatTable out;
  out.template_name = c.complex == ComplexKind::Attachment ? "MSysComplexType_Attachment" : "MSysComplexType_Text";
  TableSpec& t = out.table;
  t.name = ("f_" + guid_digits(seed) + "_" + c.name).substr(0, kLongestName);
  t.catalog_flags = kFlatTableFlags;
  t.dropped = parent.dropped;
  const std::string row_number = "_" + c.name;
  const std::string own_number = parent.name + "_" + c.name;
  t.columns = {plain(row_number, ColumnType::Long)};
  for (const ColumnSpec& v : value_columns(c.complex, c.length)) t.columns.push_back(v);
  t.columns.push_back(auto_number(own_number));
  const std::string value_key = c.complex == ComplexKind::Attachment ? "FileName" : "Value";
  t.indexes = {engine_index(row_number, {row_number}, false), engine_index("IdxFKPrimaryScalar", {row_number, value_key}, true),
               engine_index("MSysComplexPKIndex", {own_number}, true, true)};

  // Each row of the parent draws how many values it has; they are made
  // with it, in its order.
  struct Made {
    std::uint64_t row;
    std::uint64_t k;
  };
  auto made = std::make_shared<std::vector<Made>>();
  const ValueGenerator parent_values(spec, place.table);
  for (std::uint64_t r = 0; r < parent.rows; ++r) {
    const std::uint64_t count = mix(seed ^ (r * 0x9E37ULL)) % (std::uint64_t{c.max_values} + 1);
    const bool deleted = row_fate(parent, parent_values, r).deleted;
    for (std::uint64_t k = 0; k < count; ++k) {
      made->push_back({r, k});
      out.deleted.push_back(deleted);
    }
  }
  t.rows = made->size();
  const ColumnSpec kind = c;
  t.values = [made, kind, seed](std::uint64_t at) {
    const Made& m = (*made)[at];
    std::vector<Value> values{integer(static_cast<std::int64_t>(m.row + 1))};
    for (Value& v : value_of(kind, mix(seed ^ mix(m.row * 31 + m.k + 1)), m.k)) values.push_back(std::move(v));
    values.push_back(integer(static_cast<std::int64_t>(at + 1)));
    return values;
  };
  return out;
}

std::vector<TableSpec> complex_type_tables() {
  const std::pair<const char*, ColumnType> kScalars[] = {
      {"UnsignedByte", ColumnType::Byte},  {"Short", ColumnType::Integer},     {"Long", ColumnType::Long},
      {"IEEESingle", ColumnType::Float},   {"IEEEDouble", ColumnType::Double}, {"GUID", ColumnType::Guid},
      {"Decimal", ColumnType::Numeric},    {"Text", ColumnType::Text}};
  std::vector<TableSpec> out;
  for (const auto& [kind, type] : kScalars) {
    TableSpec t;
    t.name = std::string("MSysComplexType_") + kind;
    t.columns = {plain("Value", type, type == ColumnType::Text ? kNameLength : 0)};
    t.catalog_flags = kComplexTemplateFlags;
    out.push_back(std::move(t));
  }
  TableSpec attachment;
  attachment.name = "MSysComplexType_Attachment";
  attachment.columns = value_columns(ComplexKind::Attachment, 0);
  attachment.catalog_flags = kComplexTemplateFlags;
  out.push_back(std::move(attachment));
  return out;
}

TableSpec complex_columns_table(const std::vector<ComplexColumnRow>& rows) {
  TableSpec t;
  t.name = "MSysComplexColumns";
  t.catalog_flags = kComplexColumnsFlags;
  t.columns = {plain("ColumnName", ColumnType::Text, kNameLength), plain("ComplexTypeObjectID", ColumnType::Long),
               plain("FlatTableID", ColumnType::Long), plain("ConceptualTableID", ColumnType::Long),
               plain("ComplexID", ColumnType::Long)};
  IndexSpec id = engine_index("IdxID", {"ComplexID"}, true, true);
  IndexSpec table = engine_index("IdxConceptualTableID", {"ConceptualTableID"}, false);
  IndexSpec flat = engine_index("IdxFlatTableID", {"FlatTableID"}, false);
  for (IndexSpec* index : {&id, &table, &flat}) index->ignore_nulls = true;
  t.indexes = {id, table, flat};
  t.rows = rows.size();
  t.values = [rows](std::uint64_t r) {
    const ComplexColumnRow& row = rows[r];
    return std::vector<Value>{text_value(row.column), integer(row.template_id), integer(row.flat_table_id),
                              integer(row.table_id), integer(row.complex_id)};
  };
  return t;
}

std::vector<std::uint8_t> attachment_file_data(const std::string& extension, const std::vector<std::uint8_t>& bytes) {
  // The content: its header's length, 1, the extension's length in
  // characters with its final NUL, the extension in UTF-16; then the file.
  // FileData is a word saying how it is stored (0: as it is), the content's
  // length, then the content.
  std::vector<std::uint8_t> content;
  const auto put = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto header = static_cast<std::uint32_t>(12 + 2 * (extension.size() + 1));
  put(content, header);
  put(content, 1);
  put(content, static_cast<std::uint32_t>(extension.size() + 1));
  for (char ch : extension) {
    content.push_back(static_cast<std::uint8_t>(ch));
    content.push_back(0);
  }
  content.push_back(0);
  content.push_back(0);
  content.insert(content.end(), bytes.begin(), bytes.end());
  std::vector<std::uint8_t> out;
  put(out, 0);
  put(out, static_cast<std::uint32_t>(content.size()));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

}  // namespace mervane::jet::sampledb
