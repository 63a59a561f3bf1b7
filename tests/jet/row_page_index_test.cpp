// RowPageIndex finds rows of a sorted list as a search would: every row of
// the list, and nothing for a location it does not hold (on a page between
// its rows, before its first page, past its last, a row missing from a page
// it has), both when the list is dense (the table of pages) and when it is
// spread thinly over a large file (the search).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "jet/format/row_page_index.h"

namespace {

using mervane::jet::RowLocation;
using mervane::jet::RowPageIndex;

std::optional<std::size_t> searched(const std::vector<RowLocation>& rows, const RowLocation& at) {
  const auto found = std::lower_bound(rows.begin(), rows.end(), at);
  if (found == rows.end() || *found != at) return std::nullopt;
  return static_cast<std::size_t>(found - rows.begin());
}

// Rows on every `page_step`-th page from `first_page`, a random few on each.
std::vector<RowLocation> rows_every(std::uint32_t first_page, std::uint32_t page_step, std::uint32_t pages) {
  std::mt19937 random(11);
  std::vector<RowLocation> rows;
  for (std::uint32_t p = 0; p < pages; ++p)
    for (std::uint16_t r = 0; r < 12; ++r)
      if (random() % 3 == 0) rows.push_back({first_page + p * page_step, r});
  return rows;
}

class RowPageIndexCases : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RowPageIndexCases, FindsWhatASearchFinds) {
  const std::vector<RowLocation> rows = rows_every(40, GetParam(), 300);
  ASSERT_FALSE(rows.empty());
  const auto at = [&rows](std::size_t i) { return rows[i]; };
  const RowPageIndex index(rows.size(), at);

  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(index.find(rows[i], at), std::optional<std::size_t>(i));
  const std::uint32_t last = rows.back().page;
  for (std::uint32_t page : {0u, 39u, 40u, 41u, 40u + GetParam(), last - 1, last, last + 1, last + 5000})
    for (std::uint16_t row : {0, 5, 11, 12, 255})
      EXPECT_EQ(index.find({page, row}, at), searched(rows, {page, row})) << "page " << page << " row " << row;
}

// 1: a dense table of rows; 5000: a few rows on pages far apart.
INSTANTIATE_TEST_SUITE_P(Spreads, RowPageIndexCases, ::testing::Values(1u, 2u, 5000u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& step) {
                           return "PageStep" + std::to_string(step.param);
                         });

TEST(RowPageIndex, AnEmptyListHoldsNothing) {
  const std::vector<RowLocation> none;
  const auto at = [&none](std::size_t i) { return none[i]; };
  EXPECT_EQ(RowPageIndex(0, at).find({1, 0}, at), std::nullopt);
  EXPECT_EQ(RowPageIndex().find({0, 0}, at), std::nullopt);
}

}  // namespace
