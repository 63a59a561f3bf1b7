#pragma once
// Rewrites the long values (memo, OLE) of one column into fresh LVAL pages,
// packed densely: a value the source kept in one LVAL row gets one row, a
// value the source kept as a chain is written as a chain whose links fill
// each page to its end. Each column gets pages of its own, which its usage
// map then lists. One page stays open at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/write/data_page_builder.h"
#include "jet/write/page_sink.h"

namespace mervane::jet {

class LongValueWriter {
 public:
  LongValueWriter(JetVersion version, PageSink& sink);

  // Writes `value` and returns the data pointer (page << 8 | row) of its
  // first row. `chained`: as a chain of rows, each "next pointer + bytes".
  std::uint32_t write(std::span<const std::uint8_t> value, bool chained);
  // Writes the open page.
  void finish();

  const std::vector<std::uint32_t>& pages() const { return pages_; }

 private:
  std::uint32_t add_row(std::span<const std::uint8_t> row);
  void open_page();
  void close_page();
  std::uint32_t write_chain(std::span<const std::uint8_t> value);

  JetVersion version_;
  PageSink& sink_;
  DataPageBuilder page_;
  std::uint32_t number_ = 0;  // open page, 0: none
  std::vector<std::uint32_t> pages_;
  std::vector<std::uint8_t> link_;  // the link being added, its room reused
};

}  // namespace mervane::jet
