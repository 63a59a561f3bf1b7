// The compaction's progress: pages done of pages to do, told as it goes,
// never going back, never past the total, and ending at the total.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "jet/dao/dao.h"
#include "jet/format/page_file.h"
#include "tests/jet/jet_test_support.h"
#include "sampledb/database_builder.h"
#include "sampledb/sample_description.h"

namespace {

using Report = std::pair<std::uint64_t, std::uint64_t>;

// The callback holds a reference to the local vector, so it may run only while CompactDatabase is
// on the stack. Reports are kept in the order they arrive, which the checks below rely on.
std::vector<Report> compact_recording(const std::string& source, const std::string& destination) {
  std::vector<Report> reports;
  mervane::jet::DBEngine().CompactDatabase(source, destination, [&reports](std::uint64_t done, std::uint64_t total) {
    reports.emplace_back(done, total);
  });
  return reports;
}

// Each report is held against its own total and the one before it. Equal neighbours pass, and so
// does an empty list, so the caller must rule that out itself.
void expect_monotone_within_total(const std::vector<Report>& reports) {
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_LE(reports[i].first, reports[i].second) << "report " << i;
    if (i > 0) {
      EXPECT_GE(reports[i].first, reports[i - 1].first) << "report " << i << " went back";
    }
  }
}

class CompactionProgress : public ::testing::TestWithParam<mervane::jet::JetVersion> {};

TEST_P(CompactionProgress, ClimbsToItsTotalThroughEveryPhase) {
  jet_test::TempDir dir;
  const std::string source = (dir.path() / "bloated.mdb").string();
  mervane::jet::sampledb::build_database(mervane::jet::sampledb::sample_spec(GetParam(), 2 << 20, 7, true), source);
  const std::uint64_t source_pages = mervane::jet::PageFile(source).page_count();

  const std::vector<Report> reports = compact_recording(source, (dir.path() / "compacted.mdb").string());

  // Has to stop the test here: back() on an empty vector is undefined.
  ASSERT_FALSE(reports.empty());
  expect_monotone_within_total(reports);
  const Report last = reports.back();
  EXPECT_EQ(last.first, last.second) << "the last report is the whole";
  const std::uint64_t result_pages = mervane::jet::PageFile((dir.path() / "compacted.mdb").string()).page_count();
  // The source counts twice and the result once: 500 source pages and 300 result pages make a
  // total of 1300.
  EXPECT_EQ(last.second, 2 * source_pages + result_pages) << "check and copy of the source, one read of the result";
  // Told as it goes, not only at the end: the bar moves through each
  // quarter of the work.
  for (int quarter = 1; quarter <= 3; ++quarter) {
    // Whole-number test of a half-open range, free of rounding: with a total of 1300, quarter 2
    // takes done from 325 to 649. The last quarter is left out, as the final report is checked
    // above.
    const bool seen = std::any_of(reports.begin(), reports.end(), [&](const Report& r) {
      return r.first * 4 >= r.second * static_cast<std::uint64_t>(quarter - 1) &&
             r.first * 4 < r.second * static_cast<std::uint64_t>(quarter);
    });
    EXPECT_TRUE(seen) << "no report in quarter " << quarter;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, CompactionProgress,
                         ::testing::Values(mervane::jet::JetVersion::Jet3, mervane::jet::JetVersion::Jet4),
                         [](const ::testing::TestParamInfo<mervane::jet::JetVersion>& version) {
                           // Becomes the suffix of the test's name, so it must be unique and hold
                           // only letters, digits or underscores.
                           return std::string(version.param == mervane::jet::JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace
