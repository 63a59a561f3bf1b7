// The compaction's output file on a real disk: pages handed over in the
// order a compaction finishes them (mostly ascending, some late, some far
// away, the header last) land at their numbers, whole, plain or
// encrypted, and the file appears under its name only when committed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jet/format/format.h"
#include "jet/format/rc4.h"
#include "jet/write/output_file.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
using jet_test::TempDir;

constexpr std::uint32_t kPageSize = 4096;

std::vector<std::uint8_t> page_of(std::uint32_t number) {
  std::vector<std::uint8_t> page(kPageSize);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(number * 31 + i / 64);
  return page;
}

// Ascending with pages finished late (a data page filled while long values
// went out), a page far up the file and back (an index tree), pages below
// the stretch just written, and the header page last.
std::vector<std::uint32_t> finishing_order() {
  std::vector<std::uint32_t> order;
  for (std::uint32_t p = 2; p < 700; ++p)
    if (p % 50 != 10) order.push_back(p);
  for (std::uint32_t p = 10; p < 700; p += 50) order.push_back(p);  // the late ones
  order.insert(order.end(), {2000, 1999, 701, 700, 1, 0});
  return order;
}

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class OutputFileOrder : public testing::TestWithParam<std::uint32_t> {};

TEST_P(OutputFileOrder, PagesLandAtTheirNumbersWhateverTheOrderTheyCameIn) {
  const std::uint32_t database_key = GetParam();
  TempDir dir;
  const std::filesystem::path destination = dir.path() / "out.mdb";
  const std::vector<std::uint32_t> order = finishing_order();
  {
    OutputFile out(destination.string(), kPageSize, database_key == 0 ? nullptr : make_database_key_codec(database_key), 0600);
    for (std::uint32_t p : order) out.write_page(p, page_of(p));
    EXPECT_EQ(out.pages_written(), order.size());
    EXPECT_FALSE(std::filesystem::exists(destination)) << "no name before the commit";
    out.flush();
    out.commit();
  }
  const std::vector<std::uint8_t> file = read_all(destination);
  ASSERT_EQ(file.size(), std::size_t{2001} * kPageSize);
  std::vector<bool> written(2001, false);
  for (std::uint32_t p : order) written[p] = true;
  for (std::uint32_t p = 0; p <= 2000; ++p) {
    std::vector<std::uint8_t> stored(file.begin() + static_cast<std::ptrdiff_t>(p) * kPageSize,
                                     file.begin() + static_cast<std::ptrdiff_t>(p + 1) * kPageSize);
    if (!written[p]) {
      EXPECT_EQ(stored, std::vector<std::uint8_t>(kPageSize, 0)) << "page " << p << " was never written";
      continue;
    }
    if (database_key != 0 && p != 0) {
      std::uint8_t key[4];
      put_u32(key, database_key ^ p);
      rc4_apply(key, sizeof key, stored.data(), stored.size());
    }
    ASSERT_EQ(stored, page_of(p)) << "page " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, OutputFileOrder, testing::Values(0u, 0x6b39dac7u),
                         [](const testing::TestParamInfo<std::uint32_t>& key) {
                           return std::string(key.param == 0 ? "Plain" : "Encrypted");
                         });

// A file past the size at which writeback starts on a thread of its own:
// committed, it holds every page; dropped uncommitted while that thread may
// still be asking, it leaves nothing behind.
TEST(OutputFileWriteback, ALargeFileIsWrittenWholeOrLeftNowhere) {
  constexpr std::uint32_t kPages = 6000;  // 24 MB: writeback is asked for twice over
  TempDir dir;
  const std::filesystem::path kept = dir.path() / "kept.mdb";
  const std::filesystem::path dropped = dir.path() / "dropped.mdb";
  {
    OutputFile out(kept.string(), kPageSize, nullptr, 0600);
    for (std::uint32_t p = 0; p < kPages; ++p) out.write_page(p, page_of(p));
    out.finish_writing();
    out.flush();
    out.commit();
  }
  {
    OutputFile out(dropped.string(), kPageSize, nullptr, 0600);
    for (std::uint32_t p = 0; p < kPages; ++p) out.write_page(p, page_of(p));
  }
  EXPECT_EQ(std::vector<std::filesystem::path>{kept},
            std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()), {}));
  const std::vector<std::uint8_t> file = read_all(kept);
  ASSERT_EQ(file.size(), std::size_t{kPages} * kPageSize);
  for (std::uint32_t p = 0; p < kPages; p += 997) {
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(p) * kPageSize;
    ASSERT_EQ(std::vector<std::uint8_t>(at, at + kPageSize), page_of(p)) << "page " << p;
  }
}

}  // namespace
