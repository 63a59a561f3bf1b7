// Every database of the corpus, and those written by real programs,
// compacts: the source stays byte for byte as it was, the result passes
// the integrity check with nothing to tidy and holds no page that nothing
// uses, both independent readers see the same tables and rows in it as in
// the source (table ids compared through the map from old ids to new),
// stored row counts equal the live rows, the result is no larger than the
// source (smaller where rows were deleted), and compacting it again changes
// nothing.
#include <gtest/gtest.h>

#include "core/failure.h"
#include "jet/dao/dao.h"
#include "jet/read/database_file.h"
#include "jet/check/integrity_check.h"
#include "tests/jet/compact_support.h"

namespace {

using compact_test::path;
namespace fs = jet_test::fs;

class CompactCorpus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    source_ = jet_test::copy_into(GetParam(), dir_.path(), "source.mdb");
    before_ = jet_test::read_bytes(source_);
    result_ = dir_.path() / "result.mdb";
    mervane::jet::DBEngine().CompactDatabase(source_.string(), result_.string());
  }

  jet_test::TempDir dir_;
  path source_, result_;
  std::vector<std::uint8_t> before_;
};

TEST_P(CompactCorpus, LeavesTheSourceUnchangedAndTheResultSound) {
  EXPECT_EQ(jet_test::read_bytes(source_), before_) << "the source was changed";
  EXPECT_EQ(compact_test::files_in(dir_.path()), (std::vector<std::string>{"result.mdb", "source.mdb"}))
      << "the compaction left a temporary file behind";
  mervane::jet::DatabaseFile result(result_.string());
  const mervane::jet::CheckReport report = mervane::jet::check_integrity(result);
  for (const auto& f : report.findings) ADD_FAILURE() << f.table << ": " << f.message;
  EXPECT_TRUE(report.reclaimable_pages.empty()) << report.reclaimable_pages.size() << " pages hold nothing live";
  std::vector<std::uint8_t> page;
  for (std::uint32_t p = 0; p < result.pages().page_count(); ++p) {
    result.pages().read_page(p, page);
    EXPECT_FALSE(std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; })) << "page " << p << " is blank";
  }
}

TEST_P(CompactCorpus, StoresTrueRowCounts) {
  mervane::jet::DatabaseFile result(result_.string());
  for (const auto& entry : result.tables(true)) {
    const mervane::jet::TableDef table = result.load_table_def(entry.table_page());
    std::uint32_t live = 0;
    result.for_each_row(table, [&](const mervane::jet::RowView&) { return ++live, true; });
    EXPECT_EQ(table.row_count, live) << entry.name;
  }
}

TEST_P(CompactCorpus, MdbtoolsReadsTheSameTablesAndRows) {
  if (!jet_test::have_tool("mdb-export")) GTEST_SKIP() << "mdbtools (mdb-tables, mdb-export) is not installed";
  compact_test::expect_same_tables_through_mdbtools(source_, result_);
}

TEST_P(CompactCorpus, MdbReaderReadsTheSameUserTables) {
  if (!compact_test::have_mdb_reader()) GTEST_SKIP() << "node or the npm package mdb-reader is not installed";
  compact_test::expect_same_through_mdb_reader(source_, result_);
}

TEST_P(CompactCorpus, ShrinksAndIsStableWhenCompactedAgain) {
  const auto source_size = fs::file_size(source_);
  const auto result_size = fs::file_size(result_);
  EXPECT_LE(result_size, source_size);
  if (path(GetParam()).filename().string().rfind("delTest", 0) == 0) {
    EXPECT_LT(result_size, source_size) << "deleted rows should free space";
  }
  const path again = dir_.path() / "again.mdb";
  mervane::jet::DBEngine().CompactDatabase(result_.string(), again.string());
  EXPECT_EQ(fs::file_size(again), result_size);
  EXPECT_EQ(jet_test::read_bytes(again), jet_test::read_bytes(result_)) << "a second compaction should change nothing";
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = path(info.param).parent_path().filename().string() + "_" + path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CompactCorpus, ::testing::ValuesIn(jet_test::corpus_files(true)), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CompactCorpus);

TEST(CompactCorpusPresence, CorpusIsAvailable) {
  if (jet_test::corpus_files().empty()) {
    GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR << ": the corpus compaction tests did not run";
  }
  SUCCEED();
}

}  // namespace
