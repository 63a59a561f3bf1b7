// The database builder, end to end: databases of many shapes are built in a
// temporary folder and read back, value by value, through both independent
// readers (mdbtools' mdb-export and the npm package mdb-reader) and through
// our own integrity check; bloated databases go through the compaction and
// must give back exactly their live rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>

#include "core/failure.h"
#include "sampledb/bloat.h"
#include "sampledb/complex_columns.h"
#include "sampledb/database_builder.h"
#include "sampledb/sample_description.h"
#include "sampledb/description_text.h"
#include "sampledb/value_generator.h"
#include "jet/dao/dao.h"
#include "jet/format/text_codec.h"
#include "jet/write/data_page_builder.h"
#include "jet/check/integrity_check.h"
#include "jet_test_support.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
using jet_test::TempDir;

// Prints every row of every user table, then of the hidden tables of ACE
// complex columns (f_<hex>_<column>), as tab-separated canonical fields:
// null empty, booleans 1/0, binary as upper-case hex, dates as
// "YYYY-MM-DD hh:mm:ss" (UTC), attachments as "name|type|hex of the file"
// joined by ";", everything else as the reader gives it. The reader takes a
// complex column for attachments: it fails on a multi-valued field, whose
// values are printed as "unreadable" (they come through its hidden table).
const char kReaderScript[] = R"JS(
import MDBReader from "MDB_READER";
import { readFileSync } from "fs";
const reader = new MDBReader(readFileSync(process.argv[2]));
const canon = (v) => v === null || v === undefined ? "" : v === true ? "1" : v === false ? "0"
  : Buffer.isBuffer(v) ? v.toString("hex").toUpperCase()
  : Array.isArray(v) ? v.map((a) => a.name + "|" + a.type + "|" + canon(a.data)).join(";")
  : v instanceof Date ? v.toISOString().slice(0, 19).replace("T", " ") : String(v);
const hidden = reader.getTableNames({ normalTables: false, systemTables: true, linkedTables: false })
  .filter((name) => /^f_[0-9A-F]{32}_/.test(name));
for (const name of [...reader.getTableNames(), ...hidden]) {
  const table = reader.getTable(name);
  const columns = table.getColumnNames();
  const values = columns.map((c) => {
    try { return table.getData({ columns: [c] }).map((row) => canon(row[c])); } catch (e) { return null; }
  });
  const count = values.find((v) => v !== null)?.length ?? 0;
  for (let r = 0; r < count; ++r)
    console.log(name + "\t" + values.map((v) => (v === null ? "unreadable" : v[r])).join("\t"));
}
)JS";

// Two upper-case digits for each byte, the form the reader script prints binary values in: {0x0A,
// 0xFF} gives "0AFF". same() relies on this fixed width when it steps through the text in pairs.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string date_text(double days) {
  const auto seconds = static_cast<std::time_t>(std::llround((days - 25569.0) * 86400.0));
  std::tm tm{};
#ifdef _WIN32
  ::gmtime_s(&tm, &seconds);
#else
  ::gmtime_r(&seconds, &tm);
#endif
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

// The canonical text both readers should show for a value.
std::string expected_text(const Value& v) {
  switch (v.kind) {
    case ValueKind::Null: return "";
    // A Boolean is held in `integer`, so it prints as 1 or 0, just as the reader script writes it.
    case ValueKind::Boolean: case ValueKind::Integer: return std::to_string(v.integer);
    // Money is an integer count of ten-thousandths. The sign is written separately because the
    // whole part may be zero: -5 gives "-0.0005", where a plain division would lose the minus.
    // -12345 gives "-1.2345".
    case ValueKind::Money: {
      char out[40];
      std::snprintf(out, sizeof out, "%s%lld.%04lld", v.integer < 0 ? "-" : "", std::llabs(v.integer) / 10000LL,
                    std::llabs(v.integer) % 10000LL);
      return out;
    }
    case ValueKind::Float: case ValueKind::Double: {
      char out[40];
      // 17 significant digits are enough to bring back the same double. Readers may print fewer,
      // which is why these kinds are compared as numbers in same().
      std::snprintf(out, sizeof out, "%.17g", v.real);
      return out;
    }
    case ValueKind::DateTime: return date_text(v.real);
    case ValueKind::Text: return v.text;
    default: return hex(v.bytes);
  }
}

// Numbers match when they are equal to a float's precision; text exactly.
bool same(const std::string& expected, const std::string& got, bool numeric) {
  // Two empty texts match here, which is how a null is recognised as read correctly.
  if (expected == got) return true;
  // mdb-export cuts very long text short.
  if (got.size() >= 100000 && expected.compare(0, got.size(), got) == 0) return true;
  // mdb-export ends a binary value at its first zero byte.
  for (std::size_t at = 0; !numeric && at + 2 <= expected.size(); at += 2)
    if (expected.compare(at, 2, "00") == 0) return got == expected.substr(0, at);
  // An empty text must not reach strtod, which would turn it into 0 and let a null pass for a
  // zero.
  if (!numeric || expected.empty() || got.empty()) return false;
  char* end = nullptr;
  const double a = std::strtod(expected.c_str(), &end);
  const double b = std::strtod(got.c_str(), nullptr);
  // The tolerance is relative above 1 and absolute below it: 250000 may be off by 0.25, 0.001 by
  // 0.000001.
  return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
}

// The kinds that same() may compare with a tolerance. Integers, Booleans and dates are left out
// and have to match as text.
bool numeric_kind(ValueKind kind) {
  return kind == ValueKind::Money || kind == ValueKind::Float || kind == ValueKind::Double;
}

// Shorthand for a value with one meaningful member: `integer` for whole numbers, Booleans and
// money, `real` for floating numbers and dates. Text needs the two zeros before it. Binary content
// has no parameter, so the caller fills `bytes` afterwards.
Value make(ValueKind kind, std::int64_t integer = 0, double real = 0, const std::string& text = {}) {
  Value v;
  v.kind = kind;
  v.integer = integer;
  v.real = real;
  v.text = text;
  return v;
}

// What one row should read as. The values stand in column order with deleted columns left out, so
// a position here is not always a position in TableSpec::columns.
struct ExpectedRow {
  std::string table;
  std::vector<Value> values;  // listed columns only
};

// What mdb-reader shows for complex column `place` of each row (by the
// row's number): its attachments, as the script prints them, or
// "unreadable" for a multi-valued field.
std::map<std::int64_t, std::string> complex_values_as_mdb_reader_shows(const DatabaseSpec& spec,
                                                                       const ComplexColumnPlace& place) {
  std::map<std::int64_t, std::string> shown;
  const bool attachments = spec.tables[place.table].columns[place.column].complex == ComplexKind::Attachment;
  const FlatTable flat = flat_table(spec, place);
  for (std::uint64_t r = 0; r < flat.table.rows && attachments; ++r) {
    const std::vector<Value> v = flat.table.values(r);  // row number, FileData, FileFlags, FileName, ..., FileType
    // The file follows FileData's 8-byte prefix and the content's header,
    // whose length the content's first word holds.
    const std::vector<std::uint8_t>& data = v[1].bytes;
    const std::size_t header = get_u32(&data[8]);
    std::string& text = shown[v[0].integer];
    if (!text.empty()) text += ";";
    text += v[3].text + "|" + v[5].text + "|" + expected_text(binary_value({data.begin() + 8 + header, data.end()}));
  }
  if (!attachments)
    for (std::uint64_t r = 0; r < spec.tables[place.table].rows; ++r) shown[static_cast<std::int64_t>(r + 1)] = "unreadable";
  return shown;
}

ExpectedRow expected_row(const TableSpec& table, std::uint64_t r, const std::vector<Value>& all, bool as_mdbtools_shows) {
  ExpectedRow row{table.name, {}};
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c].deleted) continue;
    const bool before_added = table.columns[c].added_at_row > r;
    Value v = before_added ? Value{} : all[c];
    if (table.columns[c].type == ColumnType::Boolean && v.kind == ValueKind::Null) v = make(ValueKind::Boolean);
    if (as_mdbtools_shows && (table.columns[c].type == ColumnType::BigInt || table.columns[c].type == ColumnType::DateTimeExtended))
      v = Value{};
    // mdb-reader shows a Date/Time Extended value as "YYYY.MM.DD hh:mm:ss" and nine digits of the second.
    if (!as_mdbtools_shows && table.columns[c].type == ColumnType::DateTimeExtended && v.kind == ValueKind::Text) {
      std::replace(v.text.begin(), v.text.begin() + 10, '-', '.');
      v.text += "00";
    }
    row.values.push_back(v);
  }
  return row;
}

// The live rows the description gives, in storage order, listed columns
// only, then those of the complex columns' hidden tables. A complex column
// holds its row's number; mdb-reader shows its attachments in its place.
// `as_mdbtools_shows`: Large Number and Date/Time Extended values null, as
// mdbtools, which does not know the types, prints every one of them.
std::vector<ExpectedRow> expected_rows(const DatabaseSpec& spec, bool as_mdbtools_shows = false) {
  std::vector<ExpectedRow> rows;
  std::map<std::pair<std::size_t, std::size_t>, std::map<std::int64_t, std::string>> complex_shown;
  if (!as_mdbtools_shows)
    for (const ComplexColumnPlace& place : complex_columns_of(spec))
      complex_shown[{place.table, place.column}] = complex_values_as_mdb_reader_shows(spec, place);
  for (std::size_t t = 0; t < spec.tables.size(); ++t) {
    const TableSpec& table = spec.tables[t];
    if (table.dropped) continue;
    ValueGenerator generator(spec, t);
    for (std::uint64_t r = 0; r < table.rows; ++r) {
      if (row_fate(table, generator, r).deleted) continue;
      std::vector<Value> all = table.values ? table.values(r) : generator.row(r);
      for (std::size_t c = 0; c < all.size(); ++c) {
        if (table.columns[c].type == ColumnType::Complex) all[c] = make(ValueKind::Integer, static_cast<std::int64_t>(r + 1));
        auto shown = complex_shown.find({t, c});
        if (shown != complex_shown.end()) all[c] = make(ValueKind::Text, 0, 0, shown->second[static_cast<std::int64_t>(r + 1)]);
      }
      rows.push_back(expected_row(table, r, all, as_mdbtools_shows));
    }
  }
  for (const ComplexColumnPlace& place : complex_columns_of(spec)) {
    const FlatTable flat = flat_table(spec, place);
    if (flat.table.dropped) continue;
    for (std::uint64_t r = 0; r < flat.table.rows; ++r)
      if (!flat.deleted[r]) rows.push_back(expected_row(flat.table, r, flat.table.values(r), as_mdbtools_shows));
  }
  return rows;
}

// Cuts reader output into rows and tab-separated fields. Nothing is unescaped, so the test data
// must contain no tabs or line breaks. A newline at the end of the text adds no row.
std::vector<std::vector<std::string>> split_lines(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::string line = text.substr(start, end - start);
    std::size_t from = 0;
    // The field is stored before the loop looks whether a tab ended it, so empty fields survive,
    // also at the end of a line: "T", a tab and another tab give three fields. Trailing nulls
    // would otherwise be lost and the row would look too short.
    for (;;) {
      std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    rows.push_back(fields);
    start = end + 1;
  }
  return rows;
}

void compare(const std::vector<ExpectedRow>& expected, const std::vector<std::vector<std::string>>& got,
             const std::string& reader) {
  // A failed ASSERT leaves only this function; the caller goes on, so a mismatch in one reader
  // does not stop the check with the other.
  ASSERT_EQ(expected.size(), got.size()) << reader << " read a different number of rows";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ExpectedRow& row = expected[i];
    // Field 0 is the table's name, hence one more field than there are values and the `c + 1`
    // further down. Checking the size first keeps those accesses within the row.
    ASSERT_EQ(got[i].size(), row.values.size() + 1) << reader << ": row " << i << " of " << row.table;
    EXPECT_EQ(got[i][0], row.table) << reader;
    for (std::size_t c = 0; c < row.values.size(); ++c) {
      const std::string want = expected_text(row.values[c]);
      EXPECT_TRUE(same(want, got[i][c + 1], numeric_kind(row.values[c].kind)))
          << reader << ": table " << row.table << " row " << i << " column " << c << ": expected \"" << want.substr(0, 80)
          << "\", read \"" << got[i][c + 1].substr(0, 80) << "\" (" << want.size() << " and "
          << got[i][c + 1].size() << " characters)";
    }
  }
}

std::string read_with_mdb_reader(const std::filesystem::path& db, const TempDir& dir) {
  std::string script = kReaderScript;
  // 10 is the length of the placeholder MDB_READER, whose first occurrence is in the import line.
  // It is replaced by the path of the installed package.
  script.replace(script.find("MDB_READER"), 10, std::string(MERVANE_JS_DIR) + "/node_modules/mdb-reader/lib/node/index.js");
  const auto path = dir.path() / "read.mjs";
  // The stream is a temporary, closed at the end of the statement, so the script is completely on
  // disk before node starts. The .mjs ending makes node treat it as a module, which its import
  // lines need.
  std::ofstream(path) << script;
  int status = -1;
  std::string out = jet_test::run("node " + jet_test::shell_quote(path.string()) + " " +
                                       jet_test::shell_quote(db.string()) + " 2>&1",
                                   &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

std::string read_with_mdbtools(const std::filesystem::path& db, const std::vector<std::string>& tables) {
  std::string all;
  for (const std::string& table : tables) {
    const std::string csv =
        jet_test::run("TZ=UTC mdb-export 2>/dev/null -H -b hex -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -d '\t' -q '' -R '\n' " +
                      jet_test::shell_quote(db.string()) + " " + jet_test::shell_quote(table));
    std::size_t start = 0;
    while (start < csv.size()) {
      std::size_t end = csv.find('\n', start);
      all += table + "\t" + csv.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return all;
}

// Accepts findings graded Tidy and fails on anything more serious.
void expect_sound(const std::filesystem::path& db) {
  DatabaseFile file(db.string());
  const CheckReport report = check_integrity(file);
  for (const Finding& f : report.findings)
    EXPECT_EQ(f.severity, Severity::Tidy) << f.table << ": " << f.message;
}

// Reads `db` through both readers and our check and compares with `spec`.
void expect_readable(const DatabaseSpec& spec, const std::filesystem::path& db, const TempDir& dir) {
  expect_sound(db);
  const std::vector<ExpectedRow> expected = expected_rows(spec);
  if (jet_test::have_tool("node")) compare(expected, split_lines(read_with_mdb_reader(db, dir)), "mdb-reader");
  if (jet_test::have_tool("mdb-export")) {
    std::vector<std::string> tables;
    for (const TableSpec& t : spec.tables)
      if (!t.dropped) tables.push_back(t.name);
    for (const ComplexColumnPlace& place : complex_columns_of(spec))
      if (!spec.tables[place.table].dropped) tables.push_back(flat_table(spec, place).table.name);
    compare(expected_rows(spec, true), split_lines(read_with_mdbtools(db, tables)), "mdb-export");
  }
}


// A table of explicit long values of the given sizes.
TableSpec long_values_table(JetVersion version, const std::vector<std::size_t>& sizes) {
  // One row for each size, with a memo and a blob of about that many bytes, so a failing row
  // number leads straight to the size in question.
  TableSpec t;
  t.name = "LongValues";
  t.columns = {column("ID", ColumnType::Long), column("Memo", ColumnType::Memo), column("Blob", ColumnType::Ole)};
  t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}};
  t.rows = sizes.size();
  const std::size_t unit = version == JetVersion::Jet3 ? 1 : 2;  // memo bytes per character
  // The sizes are captured by value because the function is called after this one has returned.
  t.values = [sizes, unit](std::uint64_t r) {
    Value id = make(ValueKind::Integer, static_cast<std::int64_t>(r));
    Value memo = make(ValueKind::Text);
    // The size counts bytes while random_text is asked for characters. In Jet 4 a size of 66 gives
    // 33 characters; an odd size rounds down, so 1048579 gives 524289 characters, or 1048578
    // bytes. The blob keeps the exact size.
    memo.text = random_text(r, sizes[r] / unit);
    Value blob = make(ValueKind::Binary);
    // Each row has its own fill byte, and every 97th byte is overwritten with the low eight bits
    // of its position: byte 97 holds 97 and byte 291 holds 35. Pieces joined in the wrong order
    // therefore do not look right by chance.
    blob.bytes.assign(sizes[r], static_cast<std::uint8_t>(r * 7 + 1));
    for (std::size_t i = 0; i < blob.bytes.size(); i += 97) blob.bytes[i] = static_cast<std::uint8_t>(i);
    return std::vector<Value>{id, memo, blob};
  };
  return t;
}

// A named way to describe a database. It holds a function and not a finished description because
// the content may depend on the Jet version.
struct Shape {
  const char* name;
  DatabaseSpec (*make)(JetVersion);
};

// With no `values` function set, the content comes from the generator. None of the indexes is
// unique, so generated values may repeat; the last one joins a text and a number in a single key.
DatabaseSpec every_type(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec t;
  t.name = "Types";
  t.columns = {column("Flag", ColumnType::Boolean), column("Tiny", ColumnType::Byte, 0, 0.2),
               column("Small", ColumnType::Integer, 0, 0.2), column("Whole", ColumnType::Long, 0, 0.2),
               column("Cash", ColumnType::Money, 0, 0.2), column("Single", ColumnType::Float, 0, 0.2),
               column("Real", ColumnType::Double, 0, 0.2), column("When", ColumnType::DateTime, 0, 0.2),
               column("Label", ColumnType::Text, 40, 0.2, 1, 40), column("Raw", ColumnType::Binary, 30, 0.2, 1, 30),
               column("Note", ColumnType::Memo, 0, 0.2, 1, 300), column("Picture", ColumnType::Ole, 0, 0.2, 1, 3000)};
  t.indexes = {IndexSpec{"Whole", {"Whole"}, false, false}, IndexSpec{"When", {"When"}, false, false},
               IndexSpec{"LabelReal", {"Label", "Real"}, false, false}};
  t.rows = 300;
  spec.tables = {t};
  return spec;
}

DatabaseSpec page_boundaries(JetVersion version) {
  // The largest row depends on the version, so the sizes around the page limit are derived from it
  // and not written as numbers.
  const std::size_t page_row = DataPageBuilder::max_row_size(version);
  DatabaseSpec spec;
  spec.version = version;
  // Inline, just past inline, one row, exactly a page's row, one byte more,
  // several pages, a megabyte (mdb-reader joins long values in quadratic time).
  spec.tables = {long_values_table(version, {0, 2, 64, 66, 1000, page_row - 2, page_row, page_row + 2,
                                             3 * page_row + 10, (1 << 20) + 3})};
  return spec;
}

DatabaseSpec equal_keys(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec t;
  t.name = "Same";
  t.columns = {column("ID", ColumnType::Long), column("Group", ColumnType::Text, 20), column("Day", ColumnType::DateTime)};
  // The refusal test below makes indexes[1] unique to provoke a duplicate key, so the index on
  // Group has to keep its place.
  t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}, IndexSpec{"Group", {"Group"}, false, false},
               IndexSpec{"Day", {"Day"}, false, false}};
  t.rows = 1000;
  // Only ID differs between rows, so the other two indexes hold a thousand entries with one and
  // the same key.
  t.values = [](std::uint64_t r) {
    return std::vector<Value>{make(ValueKind::Integer, static_cast<std::int64_t>(r)), make(ValueKind::Text, 0, 0, "same key"),
                              make(ValueKind::DateTime, 0, 40000.25)};
  };
  spec.tables = {t};
  return spec;
}

DatabaseSpec changed_columns(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec t;
  t.name = "Changed";
  t.columns = {column("ID", ColumnType::Long), column("Gone", ColumnType::Double), column("Name", ColumnType::Text, 30, 0, 1, 30),
               column("GoneText", ColumnType::Text, 20, 0, 1, 20), column("Kept", ColumnType::Integer),
               column("NewNumber", ColumnType::Long), column("NewText", ColumnType::Text, 20, 0, 1, 20)};
  // These positions refer to the column list above: 1 and 3 are Gone and GoneText, 5 and 6 the two
  // new columns. A column inserted into the list shifts them. Readers should see five columns,
  // with nulls in the new ones for rows 0 to 39.
  t.columns[1].deleted = true;
  t.columns[3].deleted = true;
  t.columns[5].added_at_row = 40;
  t.columns[6].added_at_row = 40;
  t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}, IndexSpec{"Name", {"Name"}, false, false}};
  t.rows = 100;
  spec.tables = {t};
  return spec;
}

// Every character the key encoder keys in an indexed column, alone, inside
// a word and beside the characters the General order leaves out of the
// primary weights (hyphen, apostrophe): Windows-1252 in Jet 3; in Jet 4 also
// letters of other scripts, combining marks, kana and width forms.
std::vector<std::string> keyed_characters(JetVersion version) {
  std::vector<std::string> out;
  auto add = [&out](std::uint32_t cp) {
    std::string utf8;
    append_utf8(utf8, cp);
    out.push_back(utf8);
  };
  // This range and the next pass over the control characters from 0x7F to 0x9F. Together with the
  // eleven listed code points they give 95 + 96 + 11 = 202 characters; Jet 4 adds twelve more.
  for (std::uint32_t cp = 0x20; cp < 0x7F; ++cp) add(cp);
  for (std::uint32_t cp = 0xA0; cp <= 0xFF; ++cp) add(cp);
  for (std::uint32_t cp : {0x20AC, 0x201A, 0x0192, 0x2026, 0x0160, 0x0152, 0x017D, 0x2018, 0x2122, 0x0161, 0x0178}) add(cp);
  if (version == JetVersion::Jet4) {
    for (std::uint32_t cp : {0x0394, 0x03C9, 0x0416, 0x044F, 0x05D0, 0x0301, 0x01C4, 0x3058, 0x30AB, 0xFF76, 0x6F22, 0xFF0D})
      add(cp);
  }
  return out;
}

DatabaseSpec text_keys(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec t;
  t.name = "Keys";
  t.columns = {column("Text", ColumnType::Text, 10)};
  t.indexes = {IndexSpec{"Text", {"Text"}, false, false}};
  const std::vector<std::string> characters = keyed_characters(version);
  // Three blocks of rows, one for each form. With 202 characters, rows 0 to 201 hold the character
  // alone, 202 to 403 hold it inside a word and 404 to 605 hold it doubled before the hyphen and
  // apostrophe. This count also keeps the index into `forms` between 0 and 2.
  t.rows = characters.size() * 3;
  t.values = [characters](std::uint64_t r) {
    const std::string& c = characters[r % characters.size()];
    const std::string forms[] = {c, "a" + c + "b", c + c + "-'x"};
    return std::vector<Value>{make(ValueKind::Text, 0, 0, forms[r / characters.size()])};
  };
  spec.tables = {t};
  return spec;
}

// Rows from a few bytes to over 768 (Jet 3 needs one to three jumps in its
// one-byte offset table, plus the filler entry on some lengths).
DatabaseSpec wide_rows(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec t;
  t.name = "Wide";
  // Three texts of up to 255 characters make 765 bytes in Jet 3; the four-byte ID and two-byte D
  // bring the data alone to 771, past the 768 named above.
  t.columns = {column("ID", ColumnType::Long), column("A", ColumnType::Text, 255, 0.1, 1, 255),
               column("B", ColumnType::Text, 255, 0.1, 1, 255), column("C", ColumnType::Text, 255, 0.1, 1, 255),
               column("D", ColumnType::Integer, 0, 0.1)};
  t.indexes = {IndexSpec{"PrimaryKey", {"ID"}, true, true}};
  t.rows = 400;
  spec.tables = {t};
  return spec;
}

// Wraps sample_spec in the signature that Shape asks for, with size and seed fixed so that each
// run builds the same description.
DatabaseSpec bloated_sample(JetVersion version) { return sample_spec(version, 600 << 10, 11, true); }

// Relationships of every kind: one that shares the many side's index and
// whose one side has deleted rows (never referred to), a two-column one
// over text keys given explicitly, one a table has with itself, and one
// without referential integrity.
DatabaseSpec related_tables(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec offices;
  offices.name = "Offices";
  offices.columns = {column("Country", ColumnType::Text, 2), column("City", ColumnType::Text, 20)};
  offices.indexes = {IndexSpec{"PrimaryKey", {"Country", "City"}, true, true}};
  offices.rows = 12;
  // Three countries are shared by twelve cities. Row 4 is "BX" and "City 4"; the country repeats,
  // but the city's number keeps the two-column primary key unique.
  offices.values = [](std::uint64_t r) {
    return std::vector<Value>{make(ValueKind::Text, 0, 0, std::string(1, static_cast<char>('A' + r % 3)) + "X"),
                              make(ValueKind::Text, 0, 0, "City " + std::to_string(r))};
  };
  TableSpec customers;
  customers.name = "Customers";
  customers.columns = {column("CustomerID", ColumnType::Long), column("Name", ColumnType::Text, 30, 0, 3, 30),
                       column("ReferredBy", ColumnType::Long, 0, 0.5)};
  customers.indexes = {IndexSpec{"PrimaryKey", {"CustomerID"}, true, true}};
  customers.rows = 400;
  // Gives the one side of three of the relationships deleted rows, which orders and referrals must
  // not point to.
  customers.delete_share = 0.3;
  TableSpec orders;
  orders.name = "Orders";
  orders.columns = {column("OrderID", ColumnType::Long),        column("CustomerID", ColumnType::Long, 0, 0.1),
                    column("Country", ColumnType::Text, 2, 0.2), column("City", ColumnType::Text, 20),
                    column("Quantity", ColumnType::Integer),     column("Seller", ColumnType::Long)};
  // Only CustomerID has an index of its own here. The columns of the other two relationships,
  // Country with City and Seller, are left without one in the description.
  orders.indexes = {IndexSpec{"PrimaryKey", {"OrderID"}, true, true}, IndexSpec{"CustomerID", {"CustomerID"}, false, false}};
  orders.rows = 900;
  spec.tables = {offices, customers, orders};
  spec.relationships = {RelationshipSpec{"", "Orders", {"CustomerID"}, "Customers", true, true, true},
                        RelationshipSpec{"OrderOffice", "Orders", {"Country", "City"}, "Offices", true, false, false},
                        RelationshipSpec{"Referrals", "Customers", {"ReferredBy"}, "Customers", true, false, false},
                        RelationshipSpec{"SellerOrders", "Orders", {"Seller"}, "Customers", false, false, false}};
  return spec;
}

// The names become parts of test names and so may hold only letters, digits and underscores. Each
// shape runs in both Jet versions, which makes 16 cases for each test below.
const Shape kShapes[] = {{"EveryType", every_type},         {"PageBoundaries", page_boundaries},
                         {"ThousandEqualKeys", equal_keys}, {"DeletedAndAddedColumns", changed_columns},
                         {"TextKeys", text_keys}, {"WideRows", wide_rows},
                         {"BloatedSample", bloated_sample}, {"Relationships", related_tables}};

class BuilderShapes : public ::testing::TestWithParam<std::tuple<Shape, JetVersion>> {};

TEST_P(BuilderShapes, BothReadersAndTheCheckReadEveryValue) {
  const auto& [shape, version] = GetParam();
  TempDir dir;
  const DatabaseSpec spec = shape.make(version);
  const auto db = dir.path() / "built.mdb";
  build_database(spec, db.string());
  expect_readable(spec, db, dir);
}

// The same expected rows are used as for the built file, so compaction may change neither values
// nor the order in which the readers give them.
TEST_P(BuilderShapes, CompactionGivesBackTheLiveRows) {
  const auto& [shape, version] = GetParam();
  TempDir dir;
  const DatabaseSpec spec = shape.make(version);
  const auto db = dir.path() / "built.mdb";
  const auto compacted = dir.path() / "compacted.mdb";
  build_database(spec, db.string());
  DBEngine().CompactDatabase(db.string(), compacted.string());
  expect_readable(spec, compacted, dir);
  // Equal size is allowed, because a shape without deleted rows or dropped tables may have nothing
  // to give back.
  EXPECT_LE(std::filesystem::file_size(compacted), std::filesystem::file_size(db));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BuilderShapes,
                         ::testing::Combine(::testing::ValuesIn(kShapes),
                                            ::testing::Values(JetVersion::Jet4, JetVersion::Jet3)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) == JetVersion::Jet4 ? "_Jet4" : "_Jet3");
                         });

void expect_no_blank_page(const std::filesystem::path& db) {
  const std::vector<std::uint8_t> bytes = jet_test::read_bytes(db);
  const std::size_t size = page_size_of(JetVersion::Jet4);
  for (std::size_t p = 1; p * size < bytes.size(); ++p) {
    const auto page = bytes.begin() + static_cast<std::ptrdiff_t>(p * size);
    EXPECT_FALSE(std::all_of(page, page + static_cast<std::ptrdiff_t>(size), [](std::uint8_t b) { return b == 0; }))
        << db.filename() << ": page " << p << " is blank";
  }
}

// An ACE file of each Access release the builder writes: the bloated
// sample (text keyed in the General order of Access 2010 and later from
// 2010 on, a Large Number column from 2016 on, customers' tags in a
// multi-valued field and documents' files as attachments, some of them
// deleted with their rows) reads through both readers and the check, and
// its compaction keeps its rows, attachments and tags and its version,
// leaves no blank page and is a fixpoint.
struct AceRelease {
  const char* name;
  std::uint8_t version;
};

class AceSamples : public ::testing::TestWithParam<AceRelease> {};

TEST_P(AceSamples, ReadByBothReadersAndCompactedToAFixpointOfTheSameVersion) {
  TempDir dir;
  const DatabaseSpec spec = sample_spec(JetVersion::Jet4, 600 << 10, 11, true, GetParam().version);
  const auto db = dir.path() / "built.accdb";
  const auto compacted = dir.path() / "compacted.accdb";
  const auto again = dir.path() / "again.accdb";
  build_database(spec, db.string());
  expect_readable(spec, db, dir);
  DBEngine().CompactDatabase(db.string(), compacted.string());
  expect_readable(spec, compacted, dir);
  {
    const DatabaseFile file(compacted.string());
    EXPECT_EQ(file.pages().header().ace_version, GetParam().version);
    EXPECT_EQ(file.pages().header().sort_order >> 24, GetParam().version >= 3 ? 1u : 0u);
  }
  expect_no_blank_page(compacted);
  DBEngine().CompactDatabase(compacted.string(), again.string());
  EXPECT_EQ(jet_test::read_bytes(again), jet_test::read_bytes(compacted));
}

INSTANTIATE_TEST_SUITE_P(Releases, AceSamples,
                         ::testing::Values(AceRelease{"Access2007", 2}, AceRelease{"Access2010", 3},
                                           AceRelease{"Access2016", 5}, AceRelease{"Access2019", 6}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Builder, BloatLeavesDeletedRowsDroppedTablesAndOldLongValuesThatCompactionFrees) {
  TempDir dir;
  const DatabaseSpec spec = sample_spec(JetVersion::Jet4, 2 << 20, 5, true);
  const auto db = dir.path() / "bloated.mdb";
  const BuildReport report = build_database(spec, db.string());
  // An ASSERT, since the lines below index into the list. They also depend on the order of the
  // tables in sample_spec: 0 must be one with deleted and rewritten rows, 3 the dropped one.
  ASSERT_EQ(report.tables.size(), 8u);
  EXPECT_GT(report.tables[0].deleted_rows, 0u);
  EXPECT_GT(report.tables[0].rewritten_rows, 0u);
  EXPECT_TRUE(report.tables[3].dropped);
  {
    // Closed before the compaction: on Windows its exclusive open is refused while any other open exists.
    DatabaseFile file(db.string());
    for (const CatalogEntry& e : file.tables(false)) EXPECT_NE(e.name, "OrdersArchive");
  }
  const auto compacted = dir.path() / "compacted.mdb";
  // The result must be smaller than nine tenths of the source. Written as a product, the check
  // stays in whole numbers: a source of 2000000 bytes needs a result below 1800000.
  DBEngine().CompactDatabase(db.string(), compacted.string());
  // Deleted rows, old long-value copies and the dropped table take space
  // that the compaction gives back.
  EXPECT_LT(std::filesystem::file_size(compacted) * 10, std::filesystem::file_size(db) * 9);
}

TEST(Builder, RefusesAnExistingFileAndBadDescriptionsLeavingNothingBehind) {
  TempDir dir;
  const auto db = dir.path() / "x.mdb";
  std::ofstream(db) << "keep me";
  EXPECT_THROW(build_database(every_type(JetVersion::Jet4), db.string()), mervane::Failure);
  EXPECT_EQ(std::filesystem::file_size(db), 7u);

  const auto fresh = dir.path() / "fresh.mdb";
  DatabaseSpec duplicate = equal_keys(JetVersion::Jet4);
  duplicate.tables[0].indexes[1].unique = true;  // 1000 rows with the same text
  EXPECT_THROW(build_database(duplicate, fresh.string()), mervane::Failure);
  DatabaseSpec wide = every_type(JetVersion::Jet4);
  wide.tables[0].indexes.push_back(IndexSpec{"Nope", {"Missing"}, false, false});
  EXPECT_THROW(build_database(wide, fresh.string()), mervane::Failure);
  DatabaseSpec no_such_release = every_type(JetVersion::Jet4);
  no_such_release.ace_version = 7;  // not a version the engine reads
  EXPECT_THROW(build_database(no_such_release, fresh.string()), mervane::Failure);
  DatabaseSpec complex_in_jet4 = every_type(JetVersion::Jet4);
  complex_in_jet4.tables[0].columns.push_back(complex_column("Files", ComplexKind::Attachment));
  EXPECT_THROW(build_database(complex_in_jet4, fresh.string()), mervane::Failure);
  DatabaseSpec kindless = complex_in_jet4;
  kindless.ace_version = 3;
  kindless.tables[0].columns.back().complex = ComplexKind::None;
  EXPECT_THROW(build_database(kindless, fresh.string()), mervane::Failure);
  DatabaseSpec unkeyable = text_keys(JetVersion::Jet3);
  unkeyable.tables[0].values = [](std::uint64_t) { return std::vector<Value>{make(ValueKind::Text, 0, 0, "\xCE\xA9")}; };
  try {
    build_database(unkeyable, fresh.string());
    ADD_FAILURE() << "text Windows-1252 lacks was keyed";
  } catch (const mervane::Failure& f) {
    EXPECT_NE(std::string(f.what()).find("column \"Text\""), std::string::npos) << f.what();
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Complex columns as a description gives them: a table of explicit values
// (the complex columns' values are the row numbers whatever it says), many
// values a row, and a dropped table whose hidden tables and
// MSysComplexColumns row go with it. mdb-reader finds each attachment
// through MSysComplexColumns' table ids, before and after the compaction.
TEST(Builder, ComplexColumnsOfEveryShapeReadThroughBothReadersAndCompact) {
  const DatabaseSpec spec = parse_spec_text(
      "access 2007\nseed 4\n"
      "table Gone rows=20 dropped\ncolumn ID long\ncolumn Files attachment size=10..50\n"
      "table Items rows=60 delete=0.3\ncolumn ID long\ncolumn Photos attachment size=1..9000 values=6\n"
      "column Colours multivalued 12 values=5\nindex PrimaryKey ID primary\n");
  DatabaseSpec given = spec;
  given.tables[1].values = [](std::uint64_t r) {
    return std::vector<Value>{make(ValueKind::Integer, static_cast<std::int64_t>(r) * 7), make(ValueKind::Integer, -5),
                              Value{}};
  };
  for (const DatabaseSpec& description : {spec, given}) {
    TempDir dir;
    const auto db = dir.path() / "complex.accdb";
    const auto compacted = dir.path() / "compacted.accdb";
    const BuildReport report = build_database(description, db.string());
    expect_readable(description, db, dir);
    {
      const DatabaseFile file(db.string());
      std::vector<std::string> names;
      for (const CatalogEntry& e : file.tables(true)) names.push_back(e.name);
      EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("f_", 0) == 0; }), 2)
          << "the dropped table's hidden table is listed";
      EXPECT_EQ(std::count(names.begin(), names.end(), "MSysComplexColumns"), 1);
    }
    DBEngine().CompactDatabase(db.string(), compacted.string());
    expect_readable(description, compacted, dir);
    EXPECT_LT(std::filesystem::file_size(compacted), report.file_size);
  }
}

TEST(Builder, TextDescriptionNamesTheLineOfAMistake) {
  const DatabaseSpec spec = parse_spec_text(
      "jet 3\nseed 9\ntable T rows=10 delete=0.5\ncolumn ID long\ncolumn Name text 20 null=0.1 size=2..8\n"
      "index PrimaryKey ID primary\n");
  EXPECT_EQ(spec.version, JetVersion::Jet3);
  ASSERT_EQ(spec.tables.size(), 1u);
  EXPECT_EQ(spec.tables[0].columns[1].max_size, 8u);
  EXPECT_TRUE(spec.tables[0].indexes[0].primary_key);
  try {
    parse_spec_text("table T\ncolumn A long\ncolumn B wide\n");
    FAIL() << "an unknown type was accepted";
  } catch (const mervane::Failure& f) {
    EXPECT_NE(std::string(f.what()).find("Line 3"), std::string::npos) << f.what();
  }
  EXPECT_EQ(parse_spec_text("access 2016\ntable T\ncolumn A bigint\n").ace_version, 5);
  EXPECT_THROW(parse_spec_text("access 2013\n"), mervane::Failure);
}

}  // namespace
