#pragma once
// Where page builders put their pages: every builder that needs a page
// asks the sink for a number and hands the finished page back to it. The
// compaction's sink numbers pages densely and writes them to the output
// file; tests use a sink that keeps the pages in memory.

#include <cstdint>
#include <span>

namespace mervane::jet {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // A page number not handed out before.
  virtual std::uint32_t allocate() = 0;
  // REQUIRES: `number` was allocated (or reserved by the caller) and is
  // written once; `page` is one whole page of plain (unencrypted) bytes.
  virtual void write(std::uint32_t number, std::span<const std::uint8_t> page) = 0;
};

}  // namespace mervane::jet
