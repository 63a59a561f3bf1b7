// The key encoder against the real engine: for every index entry of every
// corpus database (system tables included), the key computed from the row
// the entry points at must equal the stored key byte for byte, in one of
// the two forms Access writes characters such as ß in.
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include "jet/key/index_key.h"
#include "jet/read/database_file.h"
#include "tests/jet/index_keys_support.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
using namespace jet_test;

// Every byte becomes two digits, high half first, and a space, so 0x4B prints as "4b "; an empty
// key prints as nothing.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  for (std::uint8_t b : bytes) out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15] << ' ';
  return out.str();
}

// Lists the values behind one key in the order of the index's parts. A part finds its column by
// number, not by position, while `values` runs parallel to `table.columns`; a part whose number no
// column has is left out.
std::string describe(const TableDef& table, const RealIndex& index, const std::vector<Value>& values) {
  std::ostringstream out;
  out << table.name << " index " << index.number << ":";
  for (const IndexColumn& part : index.columns) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].number != part.column_number) continue;
      const Value& v = values[i];
      out << ' ' << table.columns[i].name << " (type " << static_cast<int>(table.columns[i].type) << ", sort order "
          << table.columns[i].sort_order << (part.ascending ? ", asc" : ", desc") << ") = ";
      // Null has to be tested first, since a null has neither text nor bytes and would print as a
      // number. The last branch prints both number fields because this helper doesn't look at
      // which one the kind uses; an empty binary value ends up there too.
      if (v.kind == ValueKind::Null) out << "null";
      else if (v.kind == ValueKind::Text) out << '"' << v.text << '"';
      else if (!v.bytes.empty()) out << hex(v.bytes);
      else out << v.integer << '/' << v.real;
    }
  }
  return out.str();
}

struct Tally {
  std::size_t checked = 0, matched = 0, unsupported = 0, refused = 0;
  std::vector<std::string> mismatches, unsupported_cases;
};


void check_table(const DatabaseFile& db, const KeyContext& context, const TableDef& table, Tally& tally) {
  std::map<RowLocation, std::vector<Value>> rows;
  db.for_each_row(table, [&](const RowView& row) {
    rows.emplace(row.location, db.decode_row(table, row.bytes));
    return true;
  });
  for (const RealIndex& index : table.real_indexes) {
    db.for_each_index_entry(table, index, [&](const IndexEntry& entry) {
      ++tally.checked;
      const auto row = rows.find(entry.row);
      if (row == rows.end()) {
        tally.mismatches.push_back(table.name + ": an entry names no live row");
        return true;
      }
      const std::optional<std::vector<std::uint8_t>> key = index_key(context, table, index, row->second);
      if (!key && jet_test::refused_by_design(table, index, row->second)) {
        ++tally.refused;
      } else if (!key) {
        ++tally.unsupported;
        tally.unsupported_cases.push_back(describe(table, index, row->second));
      } else if (*key == entry.key) {
        ++tally.matched;
      } else {
        tally.mismatches.push_back(describe(table, index, row->second) + "\n    stored   " + hex(entry.key) +
                                   "\n    computed " + hex(*key));
      }
      return true;
    });
  }
}

class KeyCorpus : public testing::TestWithParam<std::string> {};

TEST_P(KeyCorpus, EveryStoredKeyIsRecomputedFromItsRow) {
  DatabaseFile db(GetParam());
  KeyContext context = KeyContext::of(db.pages().header());
  const auto tally_keys = [&] {
    Tally tally;
    for (const CatalogEntry& entry : db.tables(true)) check_table(db, context, db.load_table_def(entry.table_page()), tally);
    return tally;
  };
  Tally tally = tally_keys();
  if (!tally.mismatches.empty()) {
    // Written where Access keeps the letters of ß and the like apart.
    context.letters_apart = true;
    Tally apart = tally_keys();
    if (apart.mismatches.empty()) tally = std::move(apart);
  }

  std::cout << "[ keys     ] " << fs::path(GetParam()).parent_path().filename().string() << '/'
            << fs::path(GetParam()).filename().string() << ": " << tally.checked << " entries checked, "
            << tally.matched << " matched, " << tally.unsupported << " unsupported, " << tally.refused
            << " refused by design"
            << (context.letters_apart && tally.mismatches.empty() ? ", letters apart" : "") << '\n';
  EXPECT_EQ(tally.matched + tally.unsupported + tally.refused, tally.checked);
  EXPECT_TRUE(tally.mismatches.empty()) << tally.mismatches.size() << " keys differ; the first:\n  "
                                        << tally.mismatches.front();
  EXPECT_EQ(tally.unsupported, 0U) << "the first key we could not compute: " << tally.unsupported_cases.front();
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  // The extension is part of the name: a folder may hold db1.mdb beside db1.accdb.
  std::string name = fs::path(info.param).parent_path().filename().string() + "_" + fs::path(info.param).filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The corpus, and by hand the .mdb and .accdb files of another folder too:
// MERVANE_KEY_DATABASES=DIR tests every stored key of databases kept
// outside the project.
std::vector<std::string> databases() {
  std::vector<std::string> all = corpus_files(true);
  if (const char* more = std::getenv("MERVANE_KEY_DATABASES"))
    for (const fs::directory_entry& e : fs::directory_iterator(more))
      if (e.is_regular_file() && (e.path().extension() == ".mdb" || e.path().extension() == ".MDB" ||
                                  e.path().extension() == ".accdb" || e.path().extension() == ".ACCDB"))
        all.push_back(e.path().string());
  return all;
}

INSTANTIATE_TEST_SUITE_P(Corpus, KeyCorpus, testing::ValuesIn(databases()), test_name);
// With no databases the suite has no instances, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeyCorpus);

// Turns a missing corpus into a visible skip, as the parameterized suite would then just have
// nothing to run. The extra folder from the environment doesn't count here.
TEST(KeyCorpusPresence, CorpusIsAvailable) {
  if (corpus_files(true).empty()) GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR << ": the key tests did not run";
}

}  // namespace
