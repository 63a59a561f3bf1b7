#pragma once
// Damage as real files suffer it, applied to a copy of a database: a page
// zeroed or torn, a row garbled, a row offset gone wrong, a long-value
// page or an index page destroyed, bits flipped, the file cut short, a
// page's type byte changed, a usage map zeroed, a catalog row pointing at
// the wrong page. Each damage finds its target with the engine's reader on
// the sound copy, then writes bytes; it says which pages it spoiled and
// which tables it means to lose, so that a test knows which rows must come
// through a repair unchanged.
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jet/read/database_file.h"
#include "jet/read/page_readers.h"
#include "jet/read/row_fields.h"
#include "tests/jet/jet_test_support.h"

namespace damage {

using namespace mervane::jet;
namespace fs = jet_test::fs;

struct Spoiled {
  std::set<std::uint32_t> pages;          // pages whose bytes are no longer what they were
  std::set<std::string> tables;           // tables the damage means to lose
  bool applied = false;                   // false: the database has nothing this damage needs
  bool loses_something = false;           // a repair must list a loss for it
};

struct Damage {
  std::string name;
  std::function<Spoiled(const fs::path& file)> apply;
};

// --- finding targets on the sound file ---------------------------------------

// The user table with the most rows, and its definition.
inline std::optional<TableDef> biggest_user_table(const DatabaseFile& db) {
  std::optional<TableDef> best;
  std::uint32_t most = 0;
  for (const CatalogEntry& e : db.tables(false)) {
    TableDef t = db.load_table_def(e.table_page());
    t.name = e.name;
    std::uint32_t rows = 0;
    db.for_each_row(t, [&](const RowView&) { return ++rows, true; });
    if (!best || rows > most) {
      best = std::move(t);
      most = rows;
    }
  }
  return best;
}

inline std::vector<std::uint32_t> data_pages_of(const DatabaseFile& db, const TableDef& t) {
  return db.read_usage_map(t.owned_pages).pages;
}

// The data pages of the user table with the most rows; none when there is no user table.
inline std::vector<std::uint32_t> biggest_table_data_pages(const DatabaseFile& db) {
  const auto t = biggest_user_table(db);
  return t ? data_pages_of(db, *t) : std::vector<std::uint32_t>{};
}

// The first page of a long value held outside its row, with its table.
inline std::optional<std::uint32_t> some_long_value_page(const DatabaseFile& db) {
  for (const CatalogEntry& e : db.tables(false)) {
    const TableDef t = db.load_table_def(e.table_page());
    std::optional<std::uint32_t> found;
    db.for_each_row(t, [&](const RowView& row) {
      for (const LongValueFieldAt& f : long_value_fields(db.version(), t, row.bytes)) {
        const auto pages = db.long_value_pages(row.bytes.subspan(f.offset, f.length));
        if (!pages.empty()) {
          found = pages.front();
          return false;
        }
      }
      return true;
    });
    if (found) return found;
  }
  return std::nullopt;
}

// The root page of some user table's index.
inline std::optional<std::uint32_t> some_index_page(const DatabaseFile& db) {
  for (const CatalogEntry& e : db.tables(false)) {
    const TableDef t = db.load_table_def(e.table_page());
    if (!t.real_indexes.empty()) return t.real_indexes.front().first_page;
  }
  return std::nullopt;
}

// --- writing damage ----------------------------------------------------------

// Where field `column` of an object's catalog row lies in the file; 0 when
// the object has no catalog row. A row that grew past its page's room has
// moved: its slot holds a pointer to where it lies now (perhaps another
// pointer), and the catalog names the slot, so the pointers are followed.
inline std::uint64_t catalog_row_field_offset(const DatabaseFile& db, const CatalogEntry& e, const std::string& column) {
  if (!e.has_catalog_row()) return 0;
  const TableDef catalog = db.load_table_def(kCatalogTableDefPage);
  RowLocation at = e.location;
  for (int hops = 0; hops < 8; ++hops) {
    const std::vector<std::uint8_t> page = db.pages().read_page(at.page);
    const RowSlot slot = read_row_slots(db.version(), page, at.page).at(at.row);
    if (slot.overflow) {
      const std::uint32_t pointer = get_u32(page.data() + slot.start);
      at = RowLocation{pointer_page(pointer), pointer_row(pointer)};
      continue;
    }
    const std::span<const std::uint8_t> row(page.data() + slot.start, page.data() + slot.end);
    const std::vector<Field> fields = crack_row(db.version(), catalog, row);
    for (std::size_t i = 0; i < catalog.columns.size(); ++i)
      if (catalog.columns[i].name == column)
        return std::uint64_t{at.page} * db.pages().page_size() +
               static_cast<std::uint64_t>(fields[i].bytes.data() - page.data());
    return 0;
  }
  return 0;
}

inline std::uint64_t catalog_field_offset(const DatabaseFile& db, const std::string& table, const std::string& column) {
  for (const CatalogEntry& e : db.tables(false))
    if (e.name == table) return catalog_row_field_offset(db, e, column);
  return 0;
}

inline std::uint64_t catalog_id_offset(const DatabaseFile& db, const std::string& table) {
  return catalog_field_offset(db, table, "Id");
}

inline void fill_page(const fs::path& file, std::uint32_t page, std::uint32_t page_size, std::uint8_t byte) {
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
  std::fill(bytes.begin() + std::ptrdiff_t{page} * page_size, bytes.begin() + std::ptrdiff_t{page + 1} * page_size, byte);
  jet_test::write_bytes(file, bytes);
}

// Pages are patched in the file as stored, so only unencrypted files.
inline void patch(const fs::path& file, std::uint64_t offset, const std::vector<std::uint8_t>& with) {
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  jet_test::write_bytes(file, bytes);
}

// Overwrites bytes of a catalog field in the row of the biggest user table,
// `from` bytes into the field; not applied when there is no such row.
inline Spoiled spoil_biggest_tables_catalog_field(const fs::path& file, const std::string& column, std::uint64_t from,
                                                  const std::vector<std::uint8_t>& with) {
  Spoiled s;
  std::uint64_t at = 0;
  {
    const DatabaseFile db(file.string());
    const auto t = biggest_user_table(db);
    if (!t) return s;
    at = catalog_field_offset(db, t->name, column);
  }
  if (at == 0) return s;
  patch(file, at + from, with);
  s.applied = true;
  return s;
}

inline std::vector<Damage> all() {
  std::vector<Damage> cases;
  cases.push_back({"ZeroedDataPage", [](const fs::path& file) {
                     Spoiled s;
                     std::uint32_t page = 0, size = 0;
                     {
                       const DatabaseFile db(file.string());
                       const auto pages = biggest_table_data_pages(db);
                       if (pages.empty()) return s;
                       page = pages.front();
                       size = db.pages().page_size();
                     }
                     fill_page(file, page, size, 0);
                     s.pages = {page};
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"GarbledRow", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t at = 0;
                     std::size_t length = 0;
                     std::uint32_t page = 0;
                     {
                       const DatabaseFile db(file.string());
                       const auto pages = biggest_table_data_pages(db);
                       if (pages.empty()) return s;
                       page = pages.front();
                       const std::vector<RowSlot> slots = read_row_slots(db.version(), db.pages().read_page(page), page);
                       for (const RowSlot& slot : slots) {
                         if (slot.deleted || slot.end - slot.start < 4) continue;
                         at = std::uint64_t{page} * db.pages().page_size() + slot.start;
                         length = slot.end - slot.start;
                         break;
                       }
                     }
                     if (length == 0) return s;
                     std::vector<std::uint8_t> garbage(length);
                     for (std::size_t i = 0; i < length; ++i) garbage[i] = static_cast<std::uint8_t>(0xF3 ^ (i * 29));
                     patch(file, at, garbage);
                     s.pages = {page};
                     s.applied = true;
                     return s;
                   }});
  // The catalog's own definition torn: every table must still be found.
  cases.push_back({"ZeroedCatalogDefinition", [](const fs::path& file) {
                     Spoiled s;
                     std::uint32_t size = 0;
                     {
                       const DatabaseFile db(file.string());
                       size = db.pages().page_size();
                     }
                     fill_page(file, kCatalogTableDefPage, size, 0);
                     s.pages = {kCatalogTableDefPage};
                     s.applied = true;
                     return s;
                   }});
  // The catalog's definition torn and a page of its rows repeated at the
  // end of the file, as clusters of another file (another copy of the
  // database) leave them: the catalog, read by scanning the file, holds
  // every container and table twice. The rows read first are kept, the
  // repeats left out and listed.
  cases.push_back({"CatalogPageRepeated", [](const fs::path& file) {
                     Spoiled s;
                     std::vector<std::uint8_t> catalog_page;
                     std::uint32_t size = 0;
                     {
                       const DatabaseFile db(file.string());
                       size = db.pages().page_size();
                       const TableDef catalog = db.load_table_def(kCatalogTableDefPage);
                       const std::vector<std::uint32_t> pages = db.read_usage_map(catalog.owned_pages).pages;
                       if (pages.empty()) return s;
                       catalog_page = db.pages().read_page(pages.front());
                       s.pages = {kCatalogTableDefPage, db.pages().page_count()};
                     }
                     fill_page(file, kCatalogTableDefPage, size, 0);
                     std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
                     bytes.insert(bytes.end(), catalog_page.begin(), catalog_page.end());
                     jet_test::write_bytes(file, bytes);
                     s.applied = true;
                     s.loses_something = true;
                     return s;
                   }});
  // The header page destroyed, and the global usage map after it: the
  // catalog still shows a Jet file, whose header is made anew; its password
  // and creation date are lost.
  cases.push_back({"ZeroedHeaderAndUsageMap", [](const fs::path& file) {
                     Spoiled s;
                     std::uint32_t size = 0;
                     {
                       const DatabaseFile db(file.string());
                       size = db.pages().page_size();
                     }
                     fill_page(file, 0, size, 0);
                     fill_page(file, kGlobalUsageMapPage, size, 0);
                     s.pages = {0, kGlobalUsageMapPage};
                     s.applied = true;
                     s.loses_something = true;
                     return s;
                   }});
  // A garbled byte in the header's database key: the file looks encrypted,
  // but its pages are stored in the clear.
  cases.push_back({"GarbledDatabaseKey", [](const fs::path& file) {
                     Spoiled s;
                     std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
                     bytes[header::kDatabaseKey + 1] ^= 0x5C;
                     jet_test::write_bytes(file, bytes);
                     s.pages = {0};
                     s.applied = true;
                     return s;
                   }});
  // A column name garbled in the catalog's own definition, which still
  // reads: copied as it stands, it would leave a catalog other readers
  // cannot bind.
  cases.push_back({"CatalogColumnNameGarbled", [](const fs::path& file) {
                     Spoiled s;
                     std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
                     const bool jet3 = bytes[header::kVersion] == 0;
                     const std::uint32_t size = jet3 ? kJet3PageSize : kJet4PageSize;
                     std::vector<std::uint8_t> name;
                     for (char ch : std::string("LvProp")) {
                       name.push_back(static_cast<std::uint8_t>(ch));
                       if (!jet3) name.push_back(0);
                     }
                     const auto page = bytes.begin() + std::ptrdiff_t{kCatalogTableDefPage} * size;
                     const auto found = std::search(page, page + size, name.begin(), name.end());
                     if (found == page + size) return s;
                     found[jet3 ? 2 : 4] = 'Q';
                     jet_test::write_bytes(file, bytes);
                     s.pages = {kCatalogTableDefPage};
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"RowOffsetOutsideItsPage", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t at = 0;
                     std::uint32_t page = 0;
                     {
                       const DatabaseFile db(file.string());
                       const auto pages = biggest_table_data_pages(db);
                       if (pages.empty()) return s;
                       page = pages.front();
                       at = std::uint64_t{page} * db.pages().page_size() + row_count_offset(db.version()) + 2;
                     }
                     patch(file, at, {0xFF, 0x1F});  // slot 0 points past the page
                     s.pages = {page};
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"ZeroedLongValuePage", [](const fs::path& file) {
                     Spoiled s;
                     std::optional<std::uint32_t> page;
                     std::uint32_t size = 0;
                     {
                       const DatabaseFile db(file.string());
                       page = some_long_value_page(db);
                       size = db.pages().page_size();
                     }
                     if (!page) return s;
                     fill_page(file, *page, size, 0);
                     s.pages = {*page};
                     s.applied = true;
                     return s;
                   }});
  for (const bool zeroed : {false, true}) {
    cases.push_back({zeroed ? "ZeroedIndexPage" : "GarbledIndexPage", [zeroed](const fs::path& file) {
                       Spoiled s;
                       std::optional<std::uint32_t> page;
                       std::uint32_t size = 0;
                       {
                         const DatabaseFile db(file.string());
                         page = some_index_page(db);
                         size = db.pages().page_size();
                       }
                       if (!page) return s;
                       if (zeroed) {
                         fill_page(file, *page, size, 0);
                       } else {
                         std::vector<std::uint8_t> garbage(size - 0x20);
                         for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
                         patch(file, std::uint64_t{*page} * size + 0x20, garbage);
                       }
                       s.pages = {*page};
                       s.applied = true;
                       return s;
                     }});
  }
  // Two entries of a leaf page trade rows: the page reads well and its
  // keys stay in order, but each key now stands for the other's row.
  cases.push_back({"IndexEntriesTradeRows", [](const fs::path& file) {
                     Spoiled s;
                     std::optional<std::uint32_t> page;
                     std::uint32_t size = 0;
                     std::vector<std::size_t> ends;
                     {
                       const DatabaseFile db(file.string());
                       page = some_index_page(db);
                       if (!page) return s;
                       size = db.pages().page_size();
                       const std::vector<std::uint8_t> bytes = db.pages().read_page(*page);
                       if (bytes[0] != page_type::kIndexLeaf) return s;
                       const index_page::Layout& l = index_layout(db.version());
                       for (std::size_t byte = l.bitmap; byte < l.first_entry; ++byte)
                         for (int bit = 0; bit < 8; ++bit)
                           if ((bytes[byte] >> bit) & 1) ends.push_back(l.first_entry + (byte - l.bitmap) * 8 + bit);
                       const auto entries = parse_index_page(db.version(), bytes, *page);
                       if (ends.size() < 2 || entries.size() < 2 || entries[0].key == entries[1].key) return s;
                     }
                     std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
                     const std::size_t base = std::size_t{*page} * size;
                     std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(base + ends[0] - 4),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(base + ends[0]),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(base + ends[1] - 4));
                     jet_test::write_bytes(file, bytes);
                     s.pages = {*page};
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"BitsFlippedInRandomPages", [](const fs::path& file) {
                     Spoiled s;
                     std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
                     std::uint32_t size = 0;
                     {
                       const DatabaseFile db(file.string());
                       size = db.pages().page_size();
                     }
                     const std::uint32_t pages = static_cast<std::uint32_t>(bytes.size() / size);
                     if (pages < 8) return s;
                     std::mt19937 random(20261217);
                     for (int n = 0; n < 3; ++n) {
                       // Not the header and not the catalog's definition: a
                       // file without those is no longer a repairable one.
                       const std::uint32_t page = 3 + static_cast<std::uint32_t>(random() % (pages - 3));
                       for (int bit = 0; bit < 24; ++bit) {
                         const std::size_t at = std::size_t{page} * size + random() % size;
                         bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                       }
                       s.pages.insert(page);
                     }
                     jet_test::write_bytes(file, bytes);
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"FileCutShort", [](const fs::path& file) {
                     Spoiled s;
                     std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
                     std::uint32_t size = 0;
                     {
                       const DatabaseFile db(file.string());
                       size = db.pages().page_size();
                     }
                     const std::uint32_t pages = static_cast<std::uint32_t>(bytes.size() / size);
                     if (pages < 8) return s;
                     for (std::uint32_t p = pages - 3; p < pages; ++p) s.pages.insert(p);
                     bytes.resize(std::size_t{pages - 3} * size);
                     jet_test::write_bytes(file, bytes);
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"DataPageTypeChanged", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t at = 0;
                     std::uint32_t page = 0;
                     {
                       const DatabaseFile db(file.string());
                       const auto pages = biggest_table_data_pages(db);
                       if (pages.empty()) return s;
                       page = pages.back();
                       at = std::uint64_t{page} * db.pages().page_size();
                     }
                     patch(file, at, {page_type::kIndexLeaf});
                     s.pages = {page};
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"ZeroedUsageMap", [](const fs::path& file) {
                     Spoiled s;
                     std::uint32_t page = 0, size = 0;
                     {
                       const DatabaseFile db(file.string());
                       const auto t = biggest_user_table(db);
                       if (!t) return s;
                       page = t->owned_pages.page;
                       size = db.pages().page_size();
                     }
                     if (page <= 2) return s;
                     fill_page(file, page, size, 0);
                     s.pages = {page};
                     s.applied = true;
                     return s;
                   }});
  cases.push_back({"CatalogRowPointsAtWrongPage", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t at = 0;
                     std::uint32_t wrong = 0;
                     std::string table;
                     {
                       const DatabaseFile db(file.string());
                       const auto t = biggest_user_table(db);
                       if (!t) return s;
                       const auto pages = data_pages_of(db, *t);
                       if (pages.empty()) return s;
                       wrong = pages.front();  // a data page, no definition
                       table = t->name;
                       at = catalog_id_offset(db, table);
                     }
                     if (at == 0) return s;
                     patch(file, at, {static_cast<std::uint8_t>(wrong), static_cast<std::uint8_t>(wrong >> 8),
                                      static_cast<std::uint8_t>(wrong >> 16), 0});
                     s.tables = {table};
                     s.applied = true;
                     return s;
                   }});
  // A table's catalog Id with its high byte spoiled: the low bytes still
  // name its definition, so the table comes through with its id given back.
  // The catalog row of an object that is no table (a document, a query),
  // whose parent and type are garbled: nothing reaches it any more, and
  // readers that go by its type would take it for a table.
  cases.push_back({"CatalogParentAndTypeSpoiled", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t parent = 0, type = 0;
                     {
                       const DatabaseFile db(file.string());
                       const std::vector<CatalogEntry> catalog = db.catalog();
                       for (const CatalogEntry& e : catalog) {
                         const bool has_children = std::any_of(catalog.begin(), catalog.end(),
                                                               [&](const CatalogEntry& c) { return c.parent_id == e.id; });
                         if (e.has_definition() || e.parent_id == 0x0F000000 || has_children) continue;
                         parent = catalog_row_field_offset(db, e, "ParentId");
                         type = catalog_row_field_offset(db, e, "Type");
                         break;
                       }
                     }
                     if (parent == 0 || type == 0) return s;
                     patch(file, parent, {0x02, 0x00, 0x00, 0xB8});
                     patch(file, type, {0x01, 0x62});
                     s.applied = true;
                     s.loses_something = true;
                     return s;
                   }});
  cases.push_back({"CatalogIdHighByteSpoiled", [](const fs::path& file) {
                     return spoil_biggest_tables_catalog_field(file, "Id", 3, {0x57});
                   }});
  // A table's catalog Type garbled: its id is still the page of a
  // definition no other row claims, so the row gets a table's type back.
  cases.push_back({"CatalogTypeSpoiled", [](const fs::path& file) {
                     return spoil_biggest_tables_catalog_field(file, "Type", 0, {0x01, 0x56});
                   }});
  // A fixed column's declared length garbled: rows are read by the type's
  // size, which the repair writes back, so nothing is lost.
  cases.push_back({"FixedColumnLengthSpoiled", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t at = 0;
                     {
                       const DatabaseFile db(file.string());
                       const auto t = biggest_user_table(db);
                       if (!t) return s;
                       for (const TableDefOffsets::ColumnLength& l : t->offsets.column_lengths) {
                         for (const Column& c : t->columns)
                           if (c.number == l.column_number && c.fixed() && c.type == ColumnType::Long &&
                               l.at + 2 <= db.pages().page_size())
                             at = std::uint64_t{t->first_page} * db.pages().page_size() + l.at;
                       }
                     }
                     if (at == 0) return s;
                     patch(file, at, {0x02, 0xC5});
                     s.applied = true;
                     return s;
                   }});
  // A variable column's number, or its slot among the rows' variable
  // columns, with its high byte garbled: the one free number or slot is the
  // column's, so every row comes through whole.
  for (const bool number : {true, false}) {
    cases.push_back({number ? "ColumnNumberSpoiled" : "VariableSlotSpoiled", [number](const fs::path& file) {
                       Spoiled s;
                       std::uint64_t at = 0;
                       bool dense = false;
                       std::vector<std::uint32_t> pages;
                       {
                         const DatabaseFile db(file.string());
                         const auto t = biggest_user_table(db);
                         if (!t) return s;
                         pages = t->pages;
                         const auto variable = static_cast<std::size_t>(std::count_if(
                             t->columns.begin(), t->columns.end(), [](const Column& c) { return !c.fixed(); }));
                         // Numbers and slots with none left over: no column was deleted.
                         dense = number ? t->max_columns == t->columns.size() &&
                                              t->columns.back().number + 1u == t->columns.size()
                                        : std::all_of(t->columns.begin(), t->columns.end(), [&](const Column& c) {
                                            return c.fixed() || c.var_index < variable;
                                          });
                         for (const TableDefOffsets::ColumnPlace& p : t->offsets.column_places) {
                           const std::size_t field = number ? p.number_at : p.var_index_at;
                           for (const Column& c : t->columns)
                             if (c.number == p.column_number && !c.fixed() && field + 2 <= db.pages().page_size())
                               at = std::uint64_t{t->first_page} * db.pages().page_size() + field;
                         }
                       }
                       if (at == 0) return s;
                       // Where columns were deleted, the column's own value is
                       // one of several free: its values are at risk.
                       if (!dense) {
                         s.pages.insert(pages.begin(), pages.end());
                         s.loses_something = true;
                       }
                       patch(file, at + 1, {0x5D});
                       s.applied = true;
                       return s;
                     }});
  }
  // A foreign key's field naming the other table of its relationship now
  // names a page that holds no table.
  cases.push_back({"ForeignKeyNamesNoTable", [](const fs::path& file) {
                     Spoiled s;
                     std::uint64_t at = 0;
                     {
                       const DatabaseFile db(file.string());
                       const std::uint32_t size = db.pages().page_size();
                       for (const CatalogEntry& e : db.tables(false)) {
                         const TableDef t = db.load_table_def(e.table_page());
                         for (std::size_t i = 0; i < t.logical_indexes.size() && at == 0; ++i) {
                           if (t.logical_indexes[i].related_table_page == 0) continue;
                           const std::size_t offset = t.offsets.related_table_page[i];
                           if (offset + 4 > size) continue;  // kept simple: on the first page only
                           at = std::uint64_t{t.pages.front()} * size + offset;
                         }
                         if (at != 0) break;
                       }
                     }
                     if (at == 0) return s;
                     patch(file, at, {0x01, 0x00, 0x00, 0x00});  // page 1: the global usage map
                     s.applied = true;
                     s.loses_something = true;
                     return s;
                   }});
  return cases;
}

}  // namespace damage
