// A Memo column can carry an index (Access keys its first 255 characters).
// Its keys come from the text wherever the value lies, in the row or on
// long-value pages: the check finds such an index sound, and a compaction
// that rebuilds it keys every row by its text.
#include <gtest/gtest.h>

#include "jet/check/integrity_check.h"
#include "jet/dao/dao.h"
#include "tests/jet/index_keys_support.h"
#include "sampledb/database_builder.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
namespace fs = jet_test::fs;

constexpr std::uint64_t kRows = 60;

DatabaseSpec users(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  TableSpec t;
  t.name = "Users";
  t.columns = {column("ID", ColumnType::Long), column("Email", ColumnType::Memo)};
  t.indexes = {IndexSpec{"Email", {"Email"}, false, true}, IndexSpec{"PrimaryKey", {"ID"}, true, true}};
  t.rows = kRows;
  t.values = [](std::uint64_t r) {
    Value id, email;
    id.kind = ValueKind::Integer;
    id.integer = static_cast<std::int64_t>(r);
    email.kind = ValueKind::Text;
    // Short ones lie in the row, long ones on long-value pages.
    email.text = "user" + std::to_string(r) + "@example.org" + std::string(r % 3 == 0 ? 3000 : 0, 'x');
    return std::vector<Value>{id, email};
  };
  spec.tables = {t};
  return spec;
}

class IndexedMemo : public testing::TestWithParam<JetVersion> {};

TEST_P(IndexedMemo, IsSoundAndRebuiltFromItsText) {
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb", result = dir.path() / "result.mdb";
  build_database(users(GetParam()), source.string());
  for (const Finding& f : check_integrity(DatabaseFile(source.string())).findings)
    EXPECT_NE(f.severity, Severity::Damage) << f.message;

  jet_test::zero_index_root(source, "Users", 0);
  DBEngine().CompactDatabase(source.string(), result.string());
  for (const Finding& f : check_integrity(DatabaseFile(result.string())).findings)
    EXPECT_NE(f.severity, Severity::Damage) << f.message;
  jet_test::expect_index_keys_from_rows(result, "Users", false, kRows);
}

INSTANTIATE_TEST_SUITE_P(Versions, IndexedMemo, testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& test) { return std::string(test.param == JetVersion::Jet3 ? "Jet3" : "Jet4"); });

}  // namespace
