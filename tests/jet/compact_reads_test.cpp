// How often a compaction reads its source. The check and the copy walk the
// same tables side by side, each through a handle of its own, and the two
// handles share the runs of pages they read: a sound database is read about
// once. The bytes are counted by the test suite's fault layer in jet/os,
// never timed. Two handles reading alongside each other hand out the file's
// bytes whatever order each walks in, and a read that fails on the way is
// a read error for whichever handle needed it, never wrong bytes.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/fault_injection.h"
#include "jet/compact/compact_database.h"
#include "jet/format/page_file.h"
#include "jet/os/file.h"
#include "sampledb/database_builder.h"
#include "sampledb/sample_description.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
using mervane::faults::FaultScope;
using mervane::faults::Plan;

// Large enough that its pages fill many times the runs the handles keep.
constexpr std::uint64_t kSampleBytes = 12 << 20;

std::uint64_t bytes_read_of(const std::string& path) {
  std::error_code ec;
  const os::File file = os::File::open_existing(path, os::File::Access::Read, ec);
  EXPECT_FALSE(ec) << ec.message();
  const os::FileIdentity id = file.identity(ec);
  return FaultScope::bytes_read(id.device, id.inode);
}

std::string version_name(const ::testing::TestParamInfo<JetVersion>& info) {
  return info.param == JetVersion::Jet3 ? "Jet3" : "Jet4";
}

class SourceReads : public ::testing::TestWithParam<JetVersion> {
 protected:
  void SetUp() override {
    sampledb::build_database(sampledb::sample_spec(GetParam(), kSampleBytes, 11, true), source_);
    size_ = jet_test::fs::file_size(source_);
  }
  jet_test::TempDir dir_;
  const std::string source_ = (dir_.path() / "bloated.mdb").string();
  std::uint64_t size_ = 0;
};

TEST_P(SourceReads, ACompactionOfASoundBloatedDatabaseReadsItAboutOnce) {
  std::uint64_t read = 0;
  {
    FaultScope counting;
    const CompactionReport report = compact_database(source_, (dir_.path() / "compacted.mdb").string());
    ASSERT_TRUE(report.losses.empty());
    read = bytes_read_of(source_);
  }
  EXPECT_GT(read, size_ / 2) << "the tally saw the source's reads";
  // About once, never twice: the walks take a few runs in another order
  // than each other (a table's definition, its page maps), and a thread
  // kept waiting on a busy machine costs a few more, 5 to 30 percent in all.
  EXPECT_LE(read, size_ * 3 / 2) << "the source (" << size_ << " bytes) was read " << read << " bytes' worth";
}

// Walks every page after the header, up the file or down it; true when
// every page handed out was the file's.
bool walk(const PageFile& pages, const std::vector<std::uint8_t>& file, bool ascending) {
  std::vector<std::uint8_t> page;
  const std::uint32_t count = pages.page_count();
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t p = ascending ? i : count - i;
    pages.read_page(p, page);
    if (!std::equal(page.begin(), page.end(), file.begin() + static_cast<std::ptrdiff_t>(p) * pages.page_size()))
      return false;
  }
  return true;
}

// Two handles reading alongside each other, each walking on a thread of
// its own: both see the file's bytes; walking together, they read it once.
TEST_P(SourceReads, HandlesReadingAlongsideHandOutTheFilesBytes) {
  const std::vector<std::uint8_t> file = jet_test::read_bytes(source_);
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together ? "both ascending" : "one ascending, one descending");
    FaultScope counting;
    PageFile first(source_), second(source_);
    second.read_alongside(first);
    std::future<bool> other = std::async(std::launch::async, [&] { return walk(second, file, together); });
    EXPECT_TRUE(walk(first, file, true));
    EXPECT_TRUE(other.get());
    if (together) {
      EXPECT_LE(bytes_read_of(source_), size_ * 5 / 4);
    }
  }
}

// Every read from the tenth on fails: each handle either finished its walk
// with the file's bytes (from runs the other read) or stopped on a read
// error; none was handed anything else.
TEST_P(SourceReads, AReadThatFailsWhileSharedIsTheReadersReadError) {
  const std::vector<std::uint8_t> file = jet_test::read_bytes(source_);
  PageFile first(source_), second(source_);
  second.read_alongside(first);
  FaultScope fault({Plan{mervane::faults::Call::Read, 10, true}});
  auto walk_to_the_end = [&](const PageFile& pages) {
    try {
      return walk(pages, file, true) ? std::string("finished") : std::string("wrong bytes");
    } catch (const mervane::IoFailure&) {
      return std::string("read error");
    }
  };
  std::future<std::string> other = std::async(std::launch::async, [&] { return walk_to_the_end(second); });
  const std::string mine = walk_to_the_end(first);
  const std::string theirs = other.get();
  EXPECT_NE(mine, "wrong bytes");
  EXPECT_NE(theirs, "wrong bytes");
  EXPECT_TRUE(mine == "read error" || theirs == "read error") << "the fault was seen";
}

INSTANTIATE_TEST_SUITE_P(Versions, SourceReads, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4), version_name);

}  // namespace
