// Access writes the Jet 4 text key of a character that sorts as two letters
// (ß as "ss", æ as "ae") in one of two forms, by the Windows version it ran
// on. A file whose keys keep the letters apart is sound, not damaged; an
// index of it rebuilt from the rows gets the file's own form.
#include <gtest/gtest.h>


#include "jet/check/integrity_check.h"
#include "jet/dao/dao.h"
#include "jet/key/index_key.h"
#include "jet/read/database_file.h"
#include "tests/jet/index_keys_support.h"
#include "tests/jet/jet_test_support.h"
#include "sampledb/database_builder.h"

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
    return std::vector<Value>{integer_value(static_cast<std::int64_t>(r)), text_value(kWords[r])};
  };
  spec.tables = {t};
  return spec;
}

bool has_damage(const CheckReport& report) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [](const Finding& f) { return f.severity == Severity::Damage; });
}

void expect_keys_in_form(const fs::path& file, bool letters_apart) {
  jet_test::expect_index_keys_from_rows(file, "Words", letters_apart, kWords.size());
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
  jet_test::zero_index_root(source, "Words", 1);
  EXPECT_TRUE(has_damage(check_integrity(DatabaseFile(source.string()))));
  DBEngine().CompactDatabase(source.string(), result.string());
  expect_keys_in_form(result, true);
}

}  // namespace
