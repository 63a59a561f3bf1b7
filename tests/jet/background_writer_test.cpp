// The output file's writing thread on real files: runs land at their
// offsets whatever order they come in, a buffer comes back for the next
// run, and a run that cannot be written stops the rest and is told.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jet/os/file.h"
#include "jet/os/utf8_path.h"
#include "jet/write/background_writer.h"
#include "tests/jet/jet_test_support.h"

namespace {

namespace os = mervane::jet::os;
using mervane::jet::BackgroundWriter;

constexpr std::size_t kRun = 64 * 1024;

std::vector<std::uint8_t> run_of(std::uint8_t fill) { return std::vector<std::uint8_t>(kRun, fill); }

TEST(BackgroundWriter, RunsLandAtTheirOffsetsAndTheirBuffersComeBack) {
  jet_test::TempDir dir;
  const std::string path = os::utf8_from_path(dir.path() / "out.bin");
  std::error_code ec;
  os::File file = os::File::create_new(path, 0600, ec);
  ASSERT_FALSE(ec) << ec.message();
  const int kRuns = 24;  // more than wait at once, so the writer makes room as it goes
  {
    BackgroundWriter writer(file);
    std::vector<std::uint8_t> bytes;
    for (int i = kRuns - 1; i >= 0; --i) {  // last run first: the file grows past holes
      bytes.assign(kRun, static_cast<std::uint8_t>(i + 1));
      ASSERT_FALSE(writer.write(static_cast<std::uint64_t>(i) * kRun, bytes));
      EXPECT_TRUE(bytes.empty()) << "the buffer handed back is empty, ready for the next run";
    }
    ASSERT_FALSE(writer.drain());
  }
  EXPECT_EQ(file.size(ec), static_cast<std::uint64_t>(kRuns) * kRun);
  const os::File reader = os::File::open_existing(path, os::File::Access::Read, ec);
  ASSERT_FALSE(ec) << ec.message();
  std::vector<std::uint8_t> back(kRun);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_EQ(reader.read_at(static_cast<std::uint64_t>(i) * kRun, back.data(), back.size(), ec), kRun);
    EXPECT_EQ(back, run_of(static_cast<std::uint8_t>(i + 1))) << "run " << i;
  }
}

TEST(BackgroundWriter, AFailedRunIsToldAndNothingAfterItIsWritten) {
  jet_test::TempDir dir;
  const std::string path = os::utf8_from_path(dir.path() / "read-only.bin");
  std::error_code ec;
  { os::File made = os::File::create_new(path, 0600, ec); }
  ASSERT_FALSE(ec) << ec.message();
  // Opened for reading only: every write fails as a full disk or an I/O
  // error would.
  os::File file = os::File::open_existing(path, os::File::Access::Read, ec);
  ASSERT_FALSE(ec) << ec.message();
  BackgroundWriter writer(file);
  std::vector<std::uint8_t> bytes = run_of(7);
  ASSERT_FALSE(writer.write(0, bytes)) << "the first run is only queued";
  EXPECT_TRUE(writer.drain()) << "its failure is told once it was tried";
  bytes = run_of(8);
  EXPECT_TRUE(writer.write(kRun, bytes)) << "a later run is refused with the same failure";
  EXPECT_EQ(bytes, run_of(8)) << "a refused run stays with its caller";
  EXPECT_TRUE(writer.drain());
  EXPECT_EQ(file.size(ec), 0u);
}

}  // namespace
