// A database whose header page was overwritten is repaired under a header
// made anew from what its pages show: the format, the sort order and code
// page of the catalog's text, and for an ACE file the oldest version of
// Access whose features the file holds. The source's own header is the
// measure: a compaction of the damaged copy must come back with it.
#include <gtest/gtest.h>

#include "jet/check/integrity_check.h"
#include "jet/compact/compact_database.h"
#include "jet/read/database_file.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
namespace fs = jet_test::fs;

struct HeaderCase {
  const char* name;
  const char* file;  // in the corpus
};

class DestroyedHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(DestroyedHeader, ComesBackAsTheSourceHadIt) {
  const fs::path original = jet_test::corpus_dir() / GetParam().file;
  if (!fs::exists(original)) GTEST_SKIP() << "no corpus";
  jet_test::TempDir dir;
  const fs::path source = jet_test::copy_into(original, dir.path(), "source" + original.extension().string());
  const fs::path result = dir.path() / ("result" + original.extension().string());
  DatabaseHeader before;
  {
    const DatabaseFile db(original.string());
    before = db.pages().header();
  }
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source);
  std::fill_n(bytes.begin(), before.page_size, 0);
  jet_test::write_bytes(source, bytes);

  const CompactionReport report = compact_database(source.string(), result.string());
  ASSERT_EQ(report.losses.size(), 1u);
  EXPECT_EQ(report.losses.front().kind, LossKind::Header);
  const DatabaseFile repaired(result.string());
  const DatabaseHeader& after = repaired.pages().header();
  EXPECT_FALSE(after.rebuilt);
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(int{after.ace_version}, int{before.ace_version});
  EXPECT_EQ(after.sort_order, before.sort_order);
  EXPECT_EQ(after.code_page, before.code_page);
  EXPECT_TRUE(check_integrity(repaired).clean());
  if (jet_test::have_tool("mdb-ver")) {
    const auto version = [](const fs::path& p) { return jet_test::run("mdb-ver " + jet_test::shell_quote(p.string())); };
    EXPECT_EQ(version(result), version(original)) << "mdbtools reads the format as the source's";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DestroyedHeader,
                         testing::Values(HeaderCase{"Jet3", "jet3/indexTestV1997.mdb"},
                                         HeaderCase{"Jet4", "jet4/compIndexTestV2000.mdb"},
                                         HeaderCase{"Access2007", "ace/testV2007.accdb"},
                                         HeaderCase{"Access2010", "ace/testV2010.accdb"},
                                         HeaderCase{"Access2019", "ace/extDateTestV2019.accdb"}),
                         [](const testing::TestParamInfo<HeaderCase>& c) { return std::string(c.param.name); });

}  // namespace
