// Access writes the Jet 4 text key of a character that sorts as two letters
// (ß as "ss", æ as "ae") in one of two forms, by the Windows version it ran
// on. A file whose keys keep the letters apart is sound, not damaged; an
// index of it rebuilt from the rows gets the file's own form.
#include <gtest/gtest.h>

#include <fstream>

#include "jet/check/integrity_check.h"
#include "jet/dao/dao.h"
#include "jet/key/index_key.h"
#include "jet/read/database_file.h"
#include "tests/jet/jet_test_support.h"
#include "tools/sampledb/database_builder.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
namespace fs = jet_test::fs;

const std::vector<std::string> kWords = {"Straße", "Æsop-Fabel", "Nuß-Nougat-Creme", "Großmärkte", "plain", "Œuvre"};

DatabaseSpec words(bool letters_apart) {
  DatabaseSpec spec;
  spec.text_keys_letters_apart = letters_apart;
  TableSpec t;
  t.name = "Words";
  t.columns = {column("ID", ColumnType::Long), column("Word", ColumnType::Text, 40)};
  t.indexes = {IndexSpec{"Word", {"Word"}}, IndexSpec{"WordID", {"Word", "ID"}}};
  t.rows = kWords.size();
  t.values = [](std::uint64_t r) {
    Value id, word;
    id.kind = ValueKind::Integer;
    id.integer = static_cast<std::int64_t>(r);
    word.kind = ValueKind::Text;
    word.text = kWords[r];
    return std::vector<Value>{id, word};
  };
  spec.tables = {t};
  return spec;
}

bool has_damage(const CheckReport& report) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [](const Finding& f) { return f.severity == Severity::Damage; });
}

// Every entry of every index of Words holds the key of its row in the form asked for.
void expect_keys_in_form(const fs::path& file, bool letters_apart) {
  const DatabaseFile db(file.string());
  KeyContext keys = KeyContext::of(db.pages().header());
  keys.letters_apart = letters_apart;
  const TableDef t = db.load_table("Words");
  std::map<RowLocation, std::vector<Value>> rows;
  db.for_each_row(t, [&](const RowView& row) {
    rows.emplace(row.location, db.decode_row(t, row.bytes));
    return true;
  });
  for (const RealIndex& index : t.real_indexes) {
    std::size_t entries = 0;
    db.for_each_index_entry(t, index, [&](const IndexEntry& entry) {
      ++entries;
      EXPECT_EQ(std::optional(entry.key), index_key(keys, t, index, rows.at(entry.row))) << "index " << index.number;
      return true;
    });
    EXPECT_EQ(entries, kWords.size());
  }
}

TEST(LettersApart, AFileInEitherFormIsSoundAndCompactsKeepingIt) {
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "letters apart" : "one place");
    jet_test::TempDir dir;
    const fs::path source = dir.path() / "source.mdb", result = dir.path() / "result.mdb";
    build_database(words(apart), source.string());
    const CheckReport check = check_integrity(DatabaseFile(source.string()));
    EXPECT_FALSE(has_damage(check));
    EXPECT_EQ(check.salvage.text_keys_letters_apart, apart);
    DBEngine().CompactDatabase(source.string(), result.string());
    expect_keys_in_form(result, apart);
  }
}

TEST(LettersApart, AnIndexRebuiltFromTheRowsTakesTheFormOfTheFilesOtherIndexes) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb", result = dir.path() / "result.mdb";
  build_database(words(true), source.string());
  std::uint32_t root = 0, page_size = 0;
  {
    const DatabaseFile db(source.string());
    root = db.load_table("Words").real_indexes.at(1).first_page;
    page_size = db.pages().page_size();
  }
  {
    std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(root) * page_size);
    const std::vector<char> zeros(page_size, 0);
    f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  EXPECT_TRUE(has_damage(check_integrity(DatabaseFile(source.string()))));
  DBEngine().CompactDatabase(source.string(), result.string());
  expect_keys_in_form(result, true);
}

}  // namespace
