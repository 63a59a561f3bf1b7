#pragma once
// A table's id is the page number of its definition, and a compaction that
// moves definitions gives tables new ids. These are the columns of system
// tables whose values name objects by id, found in the corpus (Access 97
// to 2003, and files later opened by Access 2007 and after): a value there
// that is the id of a table must follow the table. doc/jet-format.md lists
// them with what each holds. Ids of other objects (queries, forms,
// containers) are negative or carry high bits, and never change.

#include <cstdint>
#include <string_view>

#include "jet/format/text_compare.h"

namespace mervane::jet {

struct TableIdColumn {
  std::string_view table;
  std::string_view column;
};

inline constexpr TableIdColumn kTableIdColumns[] = {
    {"MSysObjects", "Id"},                     // the object itself (a table's row: the table)
    {"MSysObjects", "ParentId"},               // the object's parent
    {"MSysACEs", "ObjectId"},                  // the object a permission applies to
    {"MSysNavPaneObjectIDs", "Id"},            // navigation pane: one row per object
    {"MSysNavPaneGroupToObjects", "ObjectID"}, // navigation pane: an object in a group
    {"MSysNavPaneGroups", "ObjectID"},         // navigation pane: a group tied to an object
    // ACE: each complex column (attachment, multi-valued field, append-only
    // memo history) ties the table that holds it to the hidden flat table
    // of its values and to the template table of its kind.
    {"MSysComplexColumns", "ConceptualTableID"},  // the table holding the complex column
    {"MSysComplexColumns", "FlatTableID"},        // the flat table of its values (f_<hex>_<column>)
    {"MSysComplexColumns", "ComplexTypeObjectID"},  // its kind's template table (MSysComplexType_*)
};

inline constexpr std::string_view kCatalogName = "MSysObjects";

// True when `table`'s column `column` holds object ids.
inline bool holds_table_ids(std::string_view table, std::string_view column) {
  for (const TableIdColumn& c : kTableIdColumns)
    if (equal_ignoring_case(c.table, table) && equal_ignoring_case(c.column, column)) return true;
  return false;
}

// True when some column of `table` holds object ids.
inline bool holds_table_ids(std::string_view table) {
  for (const TableIdColumn& c : kTableIdColumns)
    if (equal_ignoring_case(c.table, table)) return true;
  return false;
}

// Only a positive value below 2^24 can be a table id: a page number.
inline bool could_be_table_id(std::int64_t value) { return value > 0 && value < 0x01000000; }

// The parent id of the catalog's top containers (Tables, Databases,
// Relationships), which names no object; every other parent id names one.
inline constexpr std::int64_t kCatalogRootParentId = 0x0F000000;

}  // namespace mervane::jet
