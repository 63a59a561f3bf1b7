#include "jet/check/long_value_check.h"

#include <algorithm>

#include "jet/format/text_compare.h"
#include "jet/read/property_blob.h"

namespace mervane::jet::integrity {

// Walks the row's long values; tells the observer, if any, the row and
// each long value.
void LongValueCheck::check_long_values(const TableDef& t, TableSalvage& salvage, const RowLocation& at,
                       std::span<const std::uint8_t> row, const std::vector<Field>& fields, PageSet& lval_pages) {
  if (c_.observer_) c_.observer_->row_begins(at, row);
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const Column& column = t.columns[c];
    if (!fields[c].present || !column.long_value()) continue;
    try {
      check_long_value(t, column, fields[c], lval_pages);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure& f) {
      c_.damage(t.name, "column '" + column.name + "' of " + row_name(at) + " holds a long value that cannot be read: " +
                         f.description());
      salvage.nulled_long_values.insert({at, column.number});
      c_.lose(LossKind::Value, t.name, "the value of column '" + column.name + "' in " + row_name(at) + " of table \"" + t.name +
                       "\" cannot be read (" + f.description() + "); the row is kept with the value empty (null)",
           make_pointer(at.page, static_cast<std::uint8_t>(at.row)));
    }
  }
  if (c_.observer_) c_.observer_->row_ends();
}

// Walks the value's chain once: every page it lies on must be a
// long-value page, and the chain must hold the whole value.
void LongValueCheck::check_long_value(const TableDef& t, const Column& column, const Field& field,
                      PageSet& lval_pages) {
  const bool properties = t.first_page == kCatalogTableDefPage && equal_ignoring_case(column.name, "LvProp");
  std::vector<std::uint32_t>& pages = c_.lval_chain_;
  pages.clear();
  std::vector<std::uint8_t> value;
  if (c_.observer_) c_.observer_->long_value_begins(field.bytes);
  c_.db_->for_each_long_value_piece(field.bytes, [&](const LongValuePiece& piece) {
    if (piece.page != 0) {
      if (!lval_pages.contains(piece.page) && !is_lval_page(piece.page_bytes))
        throw Failure(errnum::kJetCorrupt, "page " + std::to_string(piece.page) + " is no long-value page");
      pages.push_back(piece.page);
    }
    if (properties) value.insert(value.end(), piece.bytes.begin(), piece.bytes.end());
    if (c_.observer_) c_.observer_->long_value_part(piece.bytes);
  });
  if (c_.observer_) c_.observer_->long_value_ends();
  if (properties) {
    if (std::optional<std::string> fault = property_blob_fault(value))
      throw Failure(errnum::kJetCorrupt, "its properties do not hold together: " + *fault);
  }
  for (std::uint32_t p : pages)
    if (lval_pages.insert(p)) c_.claim(p, c_.lval_owner_, t.name);
}

void LongValueCheck::check_long_value_maps(const TableDef& t, const PageSet& lval_pages) {
  // Ascending and each page once, gathered in a vector rather than a
  // tree: a table's long values can take most of the file's pages.
  std::vector<std::uint32_t> mapped;
  bool has_maps = false;  // an entry whose page map exists
  for (const ColumnUsageMaps& maps : t.column_usage_maps) {
    has_maps = has_maps || maps.owned_pages.raw() != 0;
    UsageMap owned, free_space;
    if (c_.read_map(t.name, "the long-value page map of " + t.name, maps.owned_pages, owned))
      mapped.insert(mapped.end(), owned.pages.begin(), owned.pages.end());
    c_.read_map(t.name, "the long-value free-space map of " + t.name, maps.free_space_pages, free_space);
  }
  if (!std::is_sorted(mapped.begin(), mapped.end())) std::sort(mapped.begin(), mapped.end());
  mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
  std::vector<std::uint32_t> unmapped;
  for (std::uint32_t p : lval_pages.ascending())
    if (!std::binary_search(mapped.begin(), mapped.end(), p)) unmapped.push_back(p);
  if (!unmapped.empty() && has_maps)
    c_.tidy(t.name, "long values lie on pages its long-value page maps do not list: " + join_pages(unmapped));
  for (std::uint32_t p : mapped) {
    if (p >= c_.page_count_ || lval_pages.contains(p)) continue;
    // A mapped long-value page that no live row uses still belongs to the table.
    if (c_.db_->pages().is_long_value_page(p)) c_.claim(p, c_.lval_owner_, t.name);
  }
}

}  // namespace mervane::jet::integrity
