#pragma once
// The catalog: its own definition and rows read first (through the
// definition every catalog has when its own cannot be read), then each
// table it names checked (table_check.h), a second row naming one table left
// out, damaged table ids and types repaired, and definitions that no catalog
// row names any more adopted under names of their own.

#include "jet/check/check_context.h"

namespace mervane::jet::integrity {

class CatalogCheck {
 public:
  explicit CatalogCheck(CheckContext& context) : c_(context) {}

  bool check_catalog();
  void check_catalogued_table(const CatalogEntry& entry);
  void leave_out_second_row(const CatalogEntry& entry);
  // A table's id is its definition's page, which never reaches the id's
  // high byte: a table row with bits there has a damaged Id. The page in
  // its low bytes is what every reader follows, so the row keeps its table
  // and is given back the id that page means.
  void repair_table_ids();
  // A row whose id is a table's (a page number) but whose Type is not a
  // table's has had its Type damaged when that page holds a definition that
  // reads and that no other row claims: the row is the table's, and it is
  // given back the type of a table. Without this the table, or the
  // catalog's own row, would be lost with a row that still names it.
  void restore_table_types();
  // A catalog that lost rows may have lost those of tables whose
  // definitions and rows are sound. A user table's definition that no
  // catalog row names, on a page the global usage map has in use (the
  // engine frees a deleted table's pages), is such a table: it is kept
  // under a name of its own, and the loss of its name is listed. Where the
  // catalog lost nothing, such a page is a leftover and stays unowned.
  void adopt_unnamed_definitions();

 private:
  // Whether the catalog's indexes point at rows on data pages of the
  // catalog that its page map does not list: the map lost them, and with
  // them the rows of objects (tables among them) the file still holds.
  bool catalog_map_leaves_out_pages(const TableSalvage& catalog);
  // Whether the pages the catalog's page map lists hold any live row, as
  // every catalog's do (its system tables' and containers' rows at the
  // least). A damaged map (zeroed, say) that still reads would otherwise
  // give a catalog of no rows, and a database of no tables, without a word.
  // Where the definition or the map cannot be read, the check of the
  // catalog says so itself.
  bool catalog_map_holds_rows();
  // Pages in use, outside `named`, that read as the first page of a user
  // table's definition.
  std::vector<std::uint32_t> unnamed_user_definitions(const std::set<std::uint32_t>& named);
  static std::string folded(std::string name);
  void add_definition_pages(std::uint32_t first, std::set<std::uint32_t>& pages) const;
  void adopt_definition(std::uint32_t page, std::set<std::string>& names);
  bool holds_readable_definition(std::uint32_t page) const;

  CheckContext& c_;
};

}  // namespace mervane::jet::integrity
