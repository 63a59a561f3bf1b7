#pragma once
// The system tables every database carries, as the engine lays them out:
// the catalog MSysObjects (definition on page 2, indexed by ParentId+Name
// and by Id), the access-control entries MSysACEs, the saved queries
// MSysQueries and the relationships MSysRelationships, with their
// definitions on pages 3 to 5. The catalog holds the three standard
// containers (Tables, Databases, Relationships), the database object
// MSysDb, the system tables, every user table and every relationship;
// MSysRelationships holds a row per column pair of each relationship.

#include <cstdint>
#include <string>
#include <vector>

#include "sampledb/database_description.h"

namespace mervane::jet::sampledb {

inline constexpr std::uint32_t kFirstSystemTablePage = 2;  // MSysObjects; the other three follow
inline constexpr std::uint32_t kSystemTableCount = 4;

// A user table the catalog lists.
struct CatalogTable {
  std::string name;
  std::uint32_t page = 0;
  bool dropped = false;  // its catalog row and access entries are deleted
  bool linked_odbc = false;  // TableSpec::linked_odbc
  bool linked_access = false;  // DatabaseSpec::linked_tables: a catalog row alone
  std::uint32_t flags = 0;     // TableSpec::catalog_flags
};

// A relationship the catalog and MSysRelationships list: `columns` of
// `table` refer to `referenced_columns` of `referenced_table`.
struct CatalogRelationship {
  std::string name;
  std::int32_t grbit = 0;  // the attributes (relationship_layout.h)
  std::string table;
  std::vector<std::string> columns;
  std::string referenced_table;
  std::vector<std::string> referenced_columns;
};

struct SystemTables {
  std::vector<TableSpec> tables;                 // MSysObjects, MSysACEs, MSysQueries, MSysRelationships
  std::vector<std::vector<bool>> deleted_rows;   // per table, per row
};

SystemTables system_tables(JetVersion version, double created, const std::vector<CatalogTable>& user_tables,
                           const std::vector<CatalogRelationship>& relationships);

}  // namespace mervane::jet::sampledb
