// PageFile reads pages in short runs kept in a few buffers, and the
// compaction compares sources and results through running digests. These
// tests pin down what both must keep: every page handed out in any order of
// reading equals the file's bytes, and a digest tells apart sequences that
// differ in content, in the cut between their elements, or in their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/failure.h"
#include "jet/compact/compaction_digest.h"
#include "jet/format/page_file.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane::jet;
using namespace jet_test;

std::vector<std::uint32_t> reading_order(const std::string& name, std::uint32_t pages) {
  std::vector<std::uint32_t> order;
  if (name == "ascending, skipping now and then") {
    for (std::uint32_t p = 1; p < pages; p += p % 7 == 0 ? 5 : 1) order.push_back(p);
  } else if (name == "descending") {
    for (std::uint32_t p = pages; p-- > 1;) order.push_back(p);
  } else if (name == "two interleaved walks") {
    for (std::uint32_t p = 1; p < pages; ++p) order.insert(order.end(), {p, pages - p});
  } else {
    for (std::uint32_t p = 1; p < pages; ++p) order.push_back(p);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
  }
  return order;
}

TEST(PageRuns, EveryOrderOfReadingHandsOutTheFilesBytes) {
  const fs::path sample = corpus_dir() / "jet4" / "testV2000.mdb";
  if (!fs::exists(sample)) GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR;
  const std::vector<std::uint8_t> file = read_bytes(sample);
  PageFile pages(sample.string());
  ASSERT_FALSE(pages.header().encrypted());
  std::vector<std::uint8_t> page;
  for (const char* name : {"ascending, skipping now and then", "descending", "two interleaved walks", "shuffled"}) {
    for (std::uint32_t p : reading_order(name, pages.page_count())) {
      pages.read_page(p, page);
      const auto at = file.begin() + static_cast<std::ptrdiff_t>(p) * pages.page_size();
      ASSERT_TRUE(std::equal(page.begin(), page.end(), at)) << name << ": page " << p;
    }
  }
  EXPECT_THROW(pages.read_page(pages.page_count(), page), mervane::Failure);
}

std::uint64_t digest_of(const std::vector<std::string>& elements) {
  SequenceDigest digest;
  for (const std::string& e : elements) {
    digest.add(std::span(reinterpret_cast<const std::uint8_t*>(e.data()), e.size()));
    digest.end_element();
  }
  return digest.value();
}

TEST(CompactionDigest, TellsApartContentCutAndOrder) {
  const std::uint64_t base = digest_of({"a row of sixteen", "x"});
  EXPECT_EQ(base, digest_of({"a row of sixteen", "x"}));
  EXPECT_NE(base, digest_of({"a row of sixteEn", "x"}));   // one byte in a full word
  EXPECT_NE(base, digest_of({"a row of sixteen", "y"}));   // one byte in the tail
  EXPECT_NE(base, digest_of({"a row of sixteenx", ""}));  // the same bytes cut elsewhere
  EXPECT_NE(base, digest_of({"x", "a row of sixteen"}));  // the same elements in another order
  EXPECT_NE(digest_of({"\x01"}), digest_of({std::string("\x01\x00", 2)}));  // a trailing zero byte
  // Long strings mix in lanes: a byte in any lane, and words moved between lanes.
  std::string words;  // twenty-one words: five rounds of the lanes and a part of one
  for (char c = 'a'; c < 'a' + 21; ++c) words += std::string("word") + c + c + c + c;
  const std::uint64_t long_base = digest_of({words});
  for (std::size_t at : {3u, 11u, 19u, 27u, 70u, 123u, 131u, 158u, 165u}) {
    std::string changed = words;
    changed[at] ^= 1;
    EXPECT_NE(long_base, digest_of({changed})) << "byte " << at;
  }
  std::string swapped = words;
  std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
  EXPECT_NE(long_base, digest_of({swapped}));
}

// A long value is digested from its pages' parts as they come; whatever
// the cuts, that must digest as the value whole.
TEST(CompactionDigest, ValueFedInPartsDigestsAsWhole) {
  std::vector<std::uint8_t> value(203);  // past the length that mixes in lanes
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i * 7 + 1);
  SequenceDigest whole;
  whole.add(value);
  const std::vector<std::vector<std::size_t>> cuts = {{},     {0},   {3},   {8},   {1, 2, 3}, {5, 9, 16, 17, 40},
                                                       {33},   {100}, {202}, {203}, {7, 39, 71, 72, 104, 200}};
  for (const std::vector<std::size_t>& at : cuts) {
    SequenceDigest parts;
    parts.begin_bytes(value.size());
    std::size_t from = 0;
    for (std::size_t to : at) {
      parts.feed(std::span(value).subspan(from, to - from));
      from = to;
    }
    parts.feed(std::span(value).subspan(from));
    parts.end_bytes();
    EXPECT_EQ(whole.value(), parts.value()) << "cut into " << at.size() + 1 << " parts";
  }
}

}  // namespace
