#pragma once
// A page sink that keeps the pages in memory, numbered from a chosen first
// page, so that a page builder's output can be read straight back.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "jet/write/page_sink.h"

namespace jet_test {

class MemoryPageSink : public mervane::jet::PageSink {
 public:
  explicit MemoryPageSink(std::uint32_t first = 10) : next_(first) {}
  std::uint32_t allocate() override { return next_++; }
  void write(std::uint32_t number, std::span<const std::uint8_t> page) override {
    EXPECT_TRUE(pages.emplace(number, std::vector<std::uint8_t>(page.begin(), page.end())).second)
        << "page " << number << " written twice";
  }
  std::map<std::uint32_t, std::vector<std::uint8_t>> pages;

 private:
  std::uint32_t next_;
};

}  // namespace jet_test
