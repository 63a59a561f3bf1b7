/*
 * Encoding goes in two stages: the picture is cut into rows of runs, and only then are the runs
 * turned into bytes. Keeping the runs as a middle form lets the exact-size encoder lengthen a
 * stream by cutting runs in two, which changes no pixel. Sizes are worked out from the runs
 * beforehand, so that arithmetic has to agree with what the last stage emits.
 */
#include "rle8.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace avigen {

namespace {

struct Run {
  int count;
  std::uint8_t index;
};

using Row = std::vector<Run>;

// Rows bottom row first, each as its maximal runs (at most 255 pixels each).
std::vector<Row> maximalRuns(const IndexedImage& image) {
  std::vector<Row> rows;
  for (int y = image.height - 1; y >= 0; --y) {
    Row row;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t index = image.at(x, y);
      if (!row.empty() && row.back().index == index && row.back().count < 255) {
        ++row.back().count;
      } else {
        row.push_back({1, index});
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Two bytes per run and two for the code that ends the row: a row of 3 runs takes 8 bytes.
std::size_t encodedSize(const std::vector<Row>& rows) {
  std::size_t size = 0;
  for (const Row& row : rows) size += 2 * row.size() + 2;
  return size;
}

// Splits the longest run of the picture (the first one found) in two.
bool splitLongestRun(std::vector<Row>& rows) {
  Row* bestRow = nullptr;
  std::size_t bestIndex = 0;
  for (Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // A run of one pixel cannot be split, and the strict comparison keeps the first of equally
      // long runs.
      if (row[i].count >= 2 && (!bestRow || row[i].count > (*bestRow)[bestIndex].count)) {
        bestRow = &row;
        bestIndex = i;
      }
    }
  }
  if (!bestRow) return false;
  Run& run = (*bestRow)[bestIndex];
  // A run of 5 becomes 2 and 3; neither half is ever zero, as the count is at least 2. The insert
  // below may move the row's runs, so `run` must not be used after it.
  const int first = run.count / 2;
  const Run second{run.count - first, run.index};
  run.count = first;
  bestRow->insert(bestRow->begin() + static_cast<std::ptrdiff_t>(bestIndex) + 1, second);
  return true;
}

std::vector<std::uint8_t> serialise(const std::vector<Row>& rows) {
  std::vector<std::uint8_t> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const Run& run : rows[r]) {
      out.push_back(static_cast<std::uint8_t>(run.count));
      out.push_back(run.index);
    }
    const bool last = r + 1 == rows.size();
    out.push_back(0);
    out.push_back(last ? 1 : 0);  // end of bitmap : end of line
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> encodeRle8(const IndexedImage& image) {
  return serialise(maximalRuns(image));
}

std::vector<std::uint8_t> encodeRle8ToSize(const IndexedImage& image, std::size_t size) {
  std::vector<Row> rows = maximalRuns(image);
  if (size % 2 != 0 || encodedSize(rows) > size) {
    throw std::runtime_error("the picture does not fit an RLE8 stream of " +
                             std::to_string(size) + " bytes (its shortest encoding takes " +
                             std::to_string(encodedSize(rows)) + ")");
  }
  // Each split adds exactly two bytes, so an even size that is not too small is met exactly.
  while (encodedSize(rows) < size) {
    if (!splitLongestRun(rows)) throw std::runtime_error("no run left to split");
  }
  return serialise(rows);
}

}  // namespace avigen
