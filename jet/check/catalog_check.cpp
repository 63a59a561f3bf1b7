#include "jet/check/catalog_check.h"

#include "jet/check/table_check.h"
#include "jet/format/table_id_columns.h"
#include "jet/format/text_compare.h"
#include "jet/read/row_salvage.h"
#include "jet/write/catalog_definition.h"

namespace mervane::jet::integrity {

bool CatalogCheck::check_catalog() {
  CatalogEntry self;
  self.id = kCatalogTableDefPage;
  self.name = std::string(kCatalogName);
  self.type = 1;
  self.flags = 0x80000002U;
  c_.catalog_map_lost_itself_ = !catalog_map_holds_rows();
  const CheckContext before = c_;
  TableSalvage* catalog = TableCheck(c_).check_table(self);
  if (catalog != nullptr && !c_.catalog_map_lost_itself_ && catalog_map_leaves_out_pages(*catalog)) {
    // Checked again from the start, its rows found by reading the file.
    c_ = before;
    c_.catalog_map_lost_itself_ = true;
    catalog = TableCheck(c_).check_table(self);
  }
  if (catalog == nullptr || (catalog->rebuilt_definition && c_.plan().catalog.empty())) {
    c_.damage(self.name, "the catalog cannot be read, so no table of the database can be found");
    return false;
  }
  c_.plan().catalog_readable = true;
  return true;
}

// Whether the catalog's indexes point at rows on data pages of the
// catalog that its page map does not list: the map lost them, and with
// them the rows of objects (tables among them) the file still holds.
bool CatalogCheck::catalog_map_leaves_out_pages(const TableSalvage& catalog) {
  const auto pointed = c_.pointed_at_.find(kCatalogTableDefPage);
  if (pointed == c_.pointed_at_.end()) return false;
  for (std::uint32_t p : pointed->second) {
    if (p >= c_.page_count_ || std::binary_search(catalog.data_pages.begin(), catalog.data_pages.end(), p)) continue;
    const std::vector<std::uint8_t> bytes = c_.page(p);
    if (bytes[0] == page_type::kData && !is_lval_page(bytes) &&
        get_u32(bytes.data() + data_page::kTableDefPage) == kCatalogTableDefPage)
      return true;
  }
  return false;
}

// Whether the pages the catalog's page map lists hold any live row, as
// every catalog's do (its system tables' and containers' rows at the
// least). A damaged map (zeroed, say) that still reads would otherwise
// give a catalog of no rows, and a database of no tables, without a word.
// Where the definition or the map cannot be read, the check of the
// catalog says so itself.
bool CatalogCheck::catalog_map_holds_rows() {
  TableDef t;
  UsageMap owned;
  try {
    t = c_.db_->load_table_def(kCatalogTableDefPage);
    if (t.owned_pages.page == 0) return true;
    owned = c_.db_->read_usage_map(t.owned_pages);
  } catch (const Failure&) {
    return true;
  }
  bool found = false;
  RowSalvageHandlers handlers;
  handlers.bad_page = [](std::uint32_t, const std::string&) {};
  handlers.bad_row = [&](const RowLocation&, const std::string&) { found = true; };
  handlers.row = [&](const RowView&) { return !(found = true); };
  walk_rows_salvaging(*c_.db_, t, owned.pages, handlers);
  return found;
}

void CatalogCheck::check_catalogued_table(const CatalogEntry& entry) {
  if (c_.plan().tables.count(entry.table_page()) != 0) {
    leave_out_second_row(entry);
    return;
  }
  TableCheck(c_).check_table(entry);
}

void CatalogCheck::leave_out_second_row(const CatalogEntry& entry) {
  c_.damage(entry.name, "its catalog row names the definition at page " + std::to_string(entry.table_page()) +
                         ", which another catalog row names too; this row is left out");
  c_.catalog_salvage().left_out.insert(entry.location);
  c_.lose(LossKind::Row, std::string(kCatalogName), "the catalog row of \"" + entry.name + "\" names the same table as another row",
       make_pointer(entry.location.page, static_cast<std::uint8_t>(entry.location.row)));
}

// A table's id is its definition's page, which never reaches the id's
// high byte: a table row with bits there has a damaged Id. The page in
// its low bytes is what every reader follows, so the row keeps its table
// and is given back the id that page means.
void CatalogCheck::repair_table_ids() {
  for (CatalogEntry& e : c_.plan().catalog) {
    const std::uint32_t page = e.table_page();
    if (!e.has_definition() || page == 0 || static_cast<std::uint32_t>(e.id) == page) continue;
    c_.damage(e.name, "its catalog row gives it the id " + std::to_string(e.id) +
                       ", which is no definition page; it is given back the id " + std::to_string(page));
    c_.catalog_salvage().repaired_table_ids[e.location] = page;
    e.id = static_cast<std::int32_t>(page);
  }
}

// A row whose id is a table's (a page number) but whose Type is not a
// table's has had its Type damaged when that page holds a definition that
// reads and that no other row claims: the row is the table's, and it is
// given back the type of a table. Without this the table, or the
// catalog's own row, would be lost with a row that still names it.
void CatalogCheck::restore_table_types() {
  std::set<std::uint32_t> claimed;
  for (const CatalogEntry& e : c_.plan().catalog)
    if (e.has_definition()) claimed.insert(e.table_page());
  for (CatalogEntry& e : c_.plan().catalog) {
    // A row with no name, or no type to give back (the copy rewrites the
    // type in place), reaches no table: it is left out, and a table it
    // alone named is adopted under a name of its own.
    if (e.has_definition() || !could_be_table_id(e.id) || e.name.empty() || c_.typeless_rows_.count(e.location) != 0)
      continue;
    const std::uint32_t page = e.table_page();
    if (page >= c_.page_count_ || !claimed.insert(page).second || !holds_readable_definition(page)) continue;
    c_.damage(e.name, "its catalog row gives it the type " + std::to_string(e.type) +
                       ", though its id is the page of its table's definition; it is given back the type of a table");
    c_.catalog_salvage().restored_table_types.insert(e.location);
    e.type = 1;
  }
}

// A catalog that lost rows may have lost those of tables whose
// definitions and rows are sound. A user table's definition that no
// catalog row names, on a page the global usage map has in use (the
// engine frees a deleted table's pages), is such a table: it is kept
// under a name of its own, and the loss of its name is listed. Where the
// catalog lost nothing, such a page is a leftover and stays unowned.
void CatalogCheck::adopt_unnamed_definitions() {
  const bool catalog_lost_rows = std::any_of(c_.plan().losses.begin(), c_.plan().losses.end(), [](const Loss& l) {
    return l.table == kCatalogName && (l.kind == LossKind::Row || l.kind == LossKind::Page);
  });
  if (!catalog_lost_rows) return;
  std::set<std::uint32_t> named{kCatalogTableDefPage};
  std::set<std::string> names;
  for (const CatalogEntry& e : c_.plan().catalog) {
    names.insert(folded(e.name));
    if (e.has_definition()) add_definition_pages(e.table_page(), named);
  }
  const std::vector<std::uint32_t> unnamed = unnamed_user_definitions(named);
  // A definition's continuation page can pass for a first page; the
  // first pages claim theirs before any is adopted.
  std::set<std::uint32_t> continuations;
  for (std::uint32_t p : unnamed) {
    std::set<std::uint32_t> chain;
    add_definition_pages(p, chain);
    chain.erase(p);
    continuations.insert(chain.begin(), chain.end());
  }
  for (std::uint32_t p : unnamed)
    if (continuations.count(p) == 0) adopt_definition(p, names);
}

// Pages in use, outside `named`, that read as the first page of a user
// table's definition.
std::vector<std::uint32_t> CatalogCheck::unnamed_user_definitions(const std::set<std::uint32_t>& named) {
  std::vector<std::uint32_t> unnamed;
  const tdef::Layout& layout = c_.version_ == JetVersion::Jet3 ? tdef::kJet3 : tdef::kJet4;
  for (std::uint32_t p = kCatalogTableDefPage + 1; p < c_.page_count_; ++p) {
    if (named.count(p) != 0 || c_.free_.count(p) != 0) continue;
    const std::vector<std::uint8_t> bytes = c_.page(p);
    if (bytes[0] != page_type::kTableDef || bytes[1] != 0x01 || bytes[layout.table_type] != tdef::kUserTable) continue;
    try {
      c_.db_->load_table_def(p);
    } catch (const IoFailure&) {
      throw;  // a fault of the disk, never damage
    } catch (const Failure&) {
      continue;
    }
    unnamed.push_back(p);
  }
  return unnamed;
}

std::string CatalogCheck::folded(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), fold_ascii);
  return name;
}

void CatalogCheck::add_definition_pages(std::uint32_t first, std::set<std::uint32_t>& pages) const {
  pages.insert(first);
  try {
    for (std::uint32_t p : c_.db_->load_table_def(first).pages) pages.insert(p);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
  }
}

void CatalogCheck::adopt_definition(std::uint32_t page, std::set<std::string>& names) {
  std::string name = "Recovered table " + std::to_string(page);
  for (int n = 2; names.count(folded(name)) != 0; ++n)
    name = "Recovered table " + std::to_string(page) + " (" + std::to_string(n) + ")";
  names.insert(folded(name));
  CatalogEntry e;
  // No catalog row holds it: a place on the header page, which no walk
  // of the catalog's rows meets, tells it apart.
  e.location = RowLocation{0, static_cast<std::uint16_t>(++c_.adopted_)};
  e.id = static_cast<std::int32_t>(page);
  e.name = name;
  e.type = 1;
  c_.damage(name, "no catalog row names the table whose definition is at page " + std::to_string(page) +
                   "; it is kept as \"" + name + "\"");
  c_.lose(LossKind::Name, name, "the catalog row of the table at page " + std::to_string(page) +
                                 " was lost with its name and properties; its rows are kept as \"" + name + "\"");
  c_.plan().catalog.push_back(std::move(e));
}

bool CatalogCheck::holds_readable_definition(std::uint32_t page) const {
  if (page == kCatalogTableDefPage) return c_.catalog_salvage_const().readable;
  try {
    c_.db_->load_table_def(page);
    return true;
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace mervane::jet::integrity
