#pragma once
// Read-only access to a whole Jet database: the catalog, table definitions,
// rows, long values, index entries and usage maps. Everything goes through
// PageFile, so every offset is checked against the file; every chain walk is
// capped by the page count and guarded by a visited set. Damage surfaces as
// Failure 3049 with a description that names the page.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/format/model.h"
#include "jet/format/page_file.h"

namespace mervane::jet {

// A live row as the iteration hands it out. `bytes` stays valid only during
// the callback. For an overflow row, `location` is the row's home slot (the
// one indexes point at) and `stored_at` is where its bytes are.
struct RowView {
  RowLocation location;
  RowLocation stored_at;
  std::span<const std::uint8_t> bytes;
};

// One part of a long value, as a walk of its chain hands it out; the spans
// stay valid only during the callback.
struct LongValuePiece {
  std::uint32_t page = 0;                    // 0 for a value kept in its row
  std::span<const std::uint8_t> page_bytes;  // the whole page (empty for a value kept in its row)
  std::span<const std::uint8_t> bytes;       // the part of the value on that page
};

struct RowPageCache;

class DatabaseFile {
 public:
  // Opens `path` read-only (see PageFile for the failures).
  explicit DatabaseFile(const std::string& path);
  ~DatabaseFile();

  const PageFile& pages() const { return *pages_; }
  // See PageFile::observe_fetches.
  void observe_fetches(PageFile::FetchObserver observer) { pages_->observe_fetches(std::move(observer)); }
  // See PageFile::read_alongside and read_alone.
  void read_alongside(const DatabaseFile& other) { pages_->read_alongside(*other.pages_); }
  void read_alone() { pages_->read_alone(); }
  JetVersion version() const { return pages_->version(); }

  // Every row of MSysObjects, in storage order.
  std::vector<CatalogEntry> catalog() const;
  // The tables, in catalog order; system tables only when asked.
  std::vector<CatalogEntry> tables(bool include_system) const;
  // The table definition starting at `first_page`; throws 3049 when damaged.
  TableDef load_table_def(std::uint32_t first_page) const;
  // Looks a table up by name (case-insensitive, as Jet does); throws 3078.
  TableDef load_table(const std::string& name) const;

  // Calls `visit` for each live row of the table, in storage order (pages in
  // usage-map order, slots in page order). Deleted rows are skipped and
  // overflow rows followed. `visit` returns false to stop.
  void for_each_row(const TableDef& table, const std::function<bool(const RowView&)>& visit) const;
  // Decodes a row's bytes into one value per column of `table.columns`.
  std::vector<Value> decode_row(const TableDef& table, std::span<const std::uint8_t> row) const;
  // The value of a present long-value field, read from wherever it lies:
  // a Memo as text, an OLE object as binary. Throws Failure 3049 when the
  // value cannot be read.
  Value decode_long_value(const Column& column, std::span<const std::uint8_t> field) const;
  // The bytes of a long value from its 12-byte field (plus inline bytes).
  std::vector<std::uint8_t> read_long_value(std::span<const std::uint8_t> field) const;
  // The same into `out`, whose room is reused from value to value.
  void read_long_value_into(std::span<const std::uint8_t> field, std::vector<std::uint8_t>& out) const;
  // Walks a long value's chain once, in order, reading each page once and
  // calling `piece` for each part of the value (the last part cut to the
  // value's length). Throws 3049 when the chain breaks, loops or ends
  // before the value's length.
  void for_each_long_value_piece(std::span<const std::uint8_t> field,
                                 const std::function<void(const LongValuePiece&)>& piece) const;
  // The pages a long value's chain occupies (empty for inline values).
  std::vector<std::uint32_t> long_value_pages(std::span<const std::uint8_t> field) const;

  // Calls `visit` for each leaf entry of the index, in index order (leaf
  // pages followed through their next-page links from the leftmost leaf).
  void for_each_index_entry(const TableDef& table, const RealIndex& index,
                            const std::function<bool(const IndexEntry&)>& visit) const;
  // Reads the entries of one index page (node or leaf).
  std::vector<IndexEntry> read_index_page(std::uint32_t page) const;

  UsageMap read_usage_map(UsageMapPointer where) const;
  UsageMap global_usage_map() const;

  // Reads row `row` of data page `page` as raw bytes (flags masked off);
  // throws 3049 when the slot does not exist or its bounds are bad.
  std::vector<std::uint8_t> read_row(std::uint32_t page, std::uint16_t row) const;

 private:
  // read_row's bytes in place, valid until the next page is read.
  std::span<const std::uint8_t> cached_row(std::uint32_t page, std::uint16_t row) const;

  std::unique_ptr<PageFile> pages_;
  // The page read_row read last; the file is opened read-only and held
  // unchanged while it is open.
  mutable std::unique_ptr<RowPageCache> row_page_;
};

}  // namespace mervane::jet
