#pragma once
// Rewrites a table definition for the compacted file. The definition keeps
// its pages and every byte except the fields that name other pages or count
// rows: the stored row count, the table's two usage-map pointers, each real
// index's usage-map pointer and root page, and each long-value column's two
// usage-map pointers. Field positions are found by walking the definition
// the way the engine lays it out (header, index statistics, column blocks,
// column names, real index blocks, logical index blocks, index names, the
// column usage-map list ending in 0xFFFF).

#include <cstdint>
#include <vector>

#include "jet/format/model.h"

namespace mervane::jet {

struct TableDefFields {
  std::size_t row_count = 0;
  std::size_t owned_pages = 0;
  std::size_t free_space_pages = 0;
  std::vector<std::size_t> index_owned_pages;  // per real index, in definition order
  std::vector<std::size_t> index_first_page;
  struct ColumnMaps {
    std::uint16_t column_number = 0;
    std::size_t owned_pages = 0;
    std::size_t free_space_pages = 0;
  };
  std::vector<ColumnMaps> column_maps;
};

class TableDefBuilder {
 public:
  // `pages`: the definition's pages as stored in the source, first page
  // first; `numbers`: their page numbers, which they keep.
  TableDefBuilder(JetVersion version, std::vector<std::uint32_t> numbers, std::vector<std::vector<std::uint8_t>> pages);

  const TableDefFields& fields() const { return fields_; }
  std::uint32_t read_u32(std::size_t at) const;
  // Writes `value` at definition offset `at` (it may straddle two pages).
  void put_u32(std::size_t at, std::uint32_t value);
  // The pages, updated.
  const std::vector<std::vector<std::uint8_t>>& pages() const { return pages_; }
  const std::vector<std::uint32_t>& page_numbers() const { return numbers_; }

 private:
  std::uint8_t& byte_at(std::size_t at);
  std::uint8_t byte_at(std::size_t at) const;
  std::size_t length() const;
  void locate_fields();

  JetVersion version_;
  std::uint32_t first_page_;
  std::vector<std::uint32_t> numbers_;
  std::vector<std::vector<std::uint8_t>> pages_;
  TableDefFields fields_;
};

}  // namespace mervane::jet
