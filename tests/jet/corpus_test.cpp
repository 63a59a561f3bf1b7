// Every database of the corpus, read by our engine and by mdbtools: the
// table lists, the row counts and every value must agree, and the integrity
// check must find the file sound. mdbtools prints some values its own way;
// both sides are brought to one canonical text first (see canonical()).
#include <algorithm>
#include <cmath>
#include <map>

#include "jet/read/database_file.h"
#include "jet/check/integrity_check.h"
#include "jet/format/rc4.h"
#include "jet/query/value_text.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
using namespace jet_test;

const char kDateFormat[] = "%Y-%m-%d %H:%M:%S";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool is_number_column(ColumnType t) {
  switch (t) {
    case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long: case ColumnType::Money:
    case ColumnType::Float: case ColumnType::Double: case ColumnType::Numeric: case ColumnType::BigInt:
      return true;
    default:
      return false;
  }
}

std::string hex_to_text(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// One text per value, equal for both readers when the values are equal.
// mdbtools' own habits, so they do not count as differences: numbers
// printed with fewer digits; short binary hex cut at the first zero byte; text
// cut at the first NUL, and the five bytes Windows-1252 leaves undefined
// shown as '?'; GUID columns printed as the hex of their text, in Jet 3
// without the last dash; dates before
// 1900 not printed faithfully; fixed binary (type 0x11) and Date/Time
// Extended values and the column kinds no reader knows not printed; a character beyond the Basic Multilingual
// Plane printed as "??" (one "?" per UTF-16 unit).
std::string canonical(const Column& column, std::string text, bool ours) {
  if (text.empty() || !known_column_type(column.raw_type)) return {};
  if (is_number_column(column.type)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", std::strtod(text.c_str(), nullptr));
    return buffer;
  }
  switch (column.type) {
    case ColumnType::BigBinary:
    case ColumnType::DateTimeExtended:
      return {};
    case ColumnType::DateTime:
      return text < "1900-01-01" ? std::string("(before 1900)") : text;
    case ColumnType::Guid: {
      if (!ours) text = hex_to_text(text);
      text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
      return text;
    }
    case ColumnType::Binary: {
      if (!ours) return text;
      for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        if (text.compare(i, 2, "00") == 0) return text.substr(0, i);
      return text;
    }
    case ColumnType::Text: case ColumnType::Memo: {
      if (ours) text = text.substr(0, text.find('\0'));
      if (ours) {
        for (std::size_t at = 0; at < text.size(); ++at)
          if ((static_cast<unsigned char>(text[at]) & 0xF8) == 0xF0) text.replace(at, 4, "??");
      }
      // The five code points Windows-1252 leaves undefined come out of
      // mdb-export as "?" or as themselves, depending on its iconv; both
      // sides are brought to "?".
      for (const char* undefined : {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D"}) {
        for (std::size_t at; (at = text.find(undefined)) != std::string::npos;) text.replace(at, 2, "?");
      }
      return text;
    }
    default:
      return text;
  }
}

using Rows = std::vector<std::vector<std::string>>;

Rows our_rows(const DatabaseFile& db, const TableDef& table) {
  Rows rows;
  db.for_each_row(table, [&](const RowView& row) {
    std::vector<std::string> cells;
    const std::vector<Value> values = db.decode_row(table, row.bytes);
    for (std::size_t i = 0; i < values.size(); ++i) cells.push_back(canonical(table.columns[i], value_to_text(values[i]), true));
    rows.push_back(std::move(cells));
    return true;
  });
  std::sort(rows.begin(), rows.end());
  return rows;
}

Rows their_rows(const std::string& file, const TableDef& table, std::vector<std::string>& header) {
  const std::string command = "mdb-export -b hex -D " + shell_quote(kDateFormat) + " -T " + shell_quote(kDateFormat) + " " +
                              shell_quote(file) + " " + shell_quote(table.name) + " 2>/dev/null";
  Rows rows = parse_csv(run(command));
  if (!rows.empty()) {
    header = rows.front();
    rows.erase(rows.begin());
  }
  for (auto& row : rows)
    for (std::size_t i = 0; i < row.size() && i < table.columns.size(); ++i) row[i] = canonical(table.columns[i], row[i], false);
  std::sort(rows.begin(), rows.end());
  return rows;
}

class CorpusTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam().empty()) GTEST_SKIP() << "the corpus (../shared/corpus) is absent; nothing to compare";
    if (!have_tool("mdb-export")) GTEST_SKIP() << "mdbtools (mdb-tables, mdb-export, mdb-count) is not installed";
  }
};

TEST_P(CorpusTest, TablesRowsAndValuesMatchMdbtoolsAndCheckIsSound) {
  const std::string file = GetParam();
  DatabaseFile db(file);
  for (bool system : {false, true}) {
    std::vector<std::string> ours;
    for (const CatalogEntry& e : db.tables(system)) ours.push_back(e.name);
    const std::vector<std::string> theirs = lines(run("mdb-tables -1 " + std::string(system ? "-S " : "") + shell_quote(file)));
    EXPECT_EQ(sorted(ours), sorted(theirs)) << (system ? "with" : "without") << " system tables";
  }
  for (const CatalogEntry& entry : db.tables(true)) {
    SCOPED_TRACE("table " + entry.name);
    TableDef table = db.load_table_def(entry.table_page());
    table.name = entry.name;
    const Rows ours = our_rows(db, table);
    std::vector<std::string> header;
    const Rows theirs = their_rows(file, table, header);
    std::vector<std::string> names;
    for (const Column& c : table.columns) names.push_back(c.name);
    EXPECT_EQ(names, header);
    ASSERT_EQ(ours.size(), theirs.size());
    if (!entry.is_system()) {
      // mdb-count reads the count the definition stores, which real files
      // let go stale (a compaction puts it right).
      const std::string count = run("mdb-count " + shell_quote(file) + " " + shell_quote(entry.name));
      EXPECT_EQ(std::to_string(table.row_count), lines(count).at(0));
    }
    for (std::size_t r = 0; r < ours.size(); ++r) ASSERT_EQ(ours[r], theirs[r]) << "row " << r << " in sorted order";
  }
  const CheckReport report = check_integrity(db);
  for (const Finding& f : report.findings)
    EXPECT_EQ(f.severity, Severity::Tidy) << f.table << ": " << f.message;
  EXPECT_TRUE(report.sound());
}

// The engine decrypts pages of a database that has a database key: a copy
// encrypted here page by page (RC4 keyed by the key XOR the page number,
// the key stored in the masked header) reads exactly like the original.
TEST(EncryptedDatabase, ReadsLikeItsPlainOriginal) {
  const fs::path source = corpus_dir() / "jet4/compIndexTestV2000.mdb";
  if (!fs::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  std::vector<std::uint8_t> bytes = read_bytes(source);
  const std::uint32_t key = 0x5A17C3E9;
  for (std::size_t p = 1; p < bytes.size() / kJet4PageSize; ++p) {
    std::uint8_t page_key[4];
    put_u32(page_key, key ^ static_cast<std::uint32_t>(p));
    rc4_apply(page_key, 4, bytes.data() + p * kJet4PageSize, kJet4PageSize);
  }
  std::uint8_t* masked = bytes.data() + header::kMaskStart;
  rc4_apply(header::kMaskKey, 4, masked, header::kMaskLengthJet4);
  put_u32(bytes.data() + header::kDatabaseKey, key);
  rc4_apply(header::kMaskKey, 4, masked, header::kMaskLengthJet4);
  TempDir dir;
  write_bytes(dir.path() / "secret.mdb", bytes);

  const DatabaseFile plain(source.string());
  const DatabaseFile encrypted((dir.path() / "secret.mdb").string());
  EXPECT_TRUE(encrypted.pages().header().encrypted());
  const std::vector<CatalogEntry> tables = plain.tables(true);
  ASSERT_EQ(encrypted.tables(true).size(), tables.size());
  for (const CatalogEntry& entry : tables) {
    TableDef table = plain.load_table_def(entry.table_page());
    EXPECT_EQ(our_rows(encrypted, table), our_rows(plain, table)) << entry.name;
  }
  EXPECT_TRUE(check_integrity(encrypted).sound());
}

std::vector<std::string> corpus_or_placeholder() {
  std::vector<std::string> files = corpus_files(true);
  if (files.empty()) files.push_back("");
  return files;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "corpus_absent";
  const fs::path p(info.param);
  std::string name = p.parent_path().filename().string() + "_" + p.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(corpus_or_placeholder()), test_name);

}  // namespace
