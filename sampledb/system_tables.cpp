// System tables: see system_tables.h. Catalog ids: a table's id is its
// definition page; containers and the database object carry the engine's
// fixed ids; other objects (here the relationships) are numbered upwards
// from 0x80000000 in the order they are made, as the engine numbers them.

#include "sampledb/system_tables.h"

#include <limits>

namespace mervane::jet::sampledb {

namespace {

constexpr std::int32_t kRootId = 0x0F000000;
constexpr std::int32_t kTablesId = 0x0F000001;
constexpr std::int32_t kDatabasesId = 0x0F000002;
constexpr std::int32_t kRelationshipsId = 0x0F000003;
constexpr std::int32_t kMSysDbId = 0x10000000;
constexpr std::int16_t kTableType = 1;
constexpr std::int16_t kLinkedOdbcType = 4;
constexpr std::int16_t kLinkedTableType = 6;
constexpr std::int16_t kDatabaseType = 2;
constexpr std::int16_t kContainerType = 3;
constexpr std::int16_t kRelationshipType = 8;
constexpr std::int32_t kFirstObjectId = std::numeric_limits<std::int32_t>::min();  // 0x80000000
constexpr std::uint32_t kSystemObject = 0x80000000U;
// Access masks of the access-control entries: full rights for the owner.
constexpr std::int64_t kFullRights = 0x000FFFFF;
// Security ids are opaque bytes; a database without a workgroup has one
// account, the administrator.
const std::vector<std::uint8_t> kAdminSid{0xA6, 0x33};

Value integer(std::int64_t v) { return Value{ValueKind::Integer, v, 0, {}, {}, false, 0}; }
Value text(const std::string& s) { return Value{ValueKind::Text, 0, 0, s, {}, false, 0}; }
Value date(double d) { return Value{ValueKind::DateTime, 0, d, {}, {}, false, 0}; }
Value bytes(const std::vector<std::uint8_t>& b) { return Value{ValueKind::Binary, 0, 0, {}, b, false, 0}; }
Value boolean(bool b) { return Value{ValueKind::Boolean, b ? 1 : 0, 0, {}, {}, false, 0}; }

ColumnSpec column(const std::string& name, ColumnType type, std::uint16_t length = 0) {
  ColumnSpec c;
  c.name = name;
  c.type = type;
  c.length = length;
  return c;
}

struct CatalogRow {
  std::int32_t id;
  std::int32_t parent;
  std::string name;
  std::int16_t type;
  std::uint32_t flags;
  bool deleted;
};

TableSpec objects_table(JetVersion version, double created, const std::vector<CatalogRow>& rows) {
  const std::uint16_t binary = version == JetVersion::Jet3 ? 255 : 510;
  TableSpec t;
  t.name = "MSysObjects";
  t.columns = {column("Id", ColumnType::Long), column("ParentId", ColumnType::Long),
               column("Name", ColumnType::Text, 255), column("Type", ColumnType::Integer),
               column("DateCreate", ColumnType::DateTime), column("DateUpdate", ColumnType::DateTime),
               column("Owner", ColumnType::Binary, binary), column("Flags", ColumnType::Long),
               column("Database", ColumnType::Memo), column("Connect", ColumnType::Memo),
               column("ForeignName", ColumnType::Text, 255), column("RmtInfoShort", ColumnType::Binary, binary),
               column("RmtInfoLong", ColumnType::Ole), column("Lv", ColumnType::Ole), column("LvProp", ColumnType::Ole),
               column("LvModule", ColumnType::Ole), column("LvExtra", ColumnType::Ole)};
  t.indexes = {IndexSpec{"ParentIdName", {"ParentId", "Name"}, false, true}, IndexSpec{"Id", {"Id"}, true, true}};
  t.rows = rows.size();
  const std::size_t width = t.columns.size();
  t.values = [rows, created, width](std::uint64_t r) {
    const CatalogRow& row = rows[r];
    std::vector<Value> v(width);
    v[0] = integer(row.id);
    v[1] = integer(row.parent);
    v[2] = text(row.name);
    v[3] = integer(row.type);
    v[4] = date(created);
    v[5] = date(created);
    v[6] = bytes(kAdminSid);
    v[7] = integer(static_cast<std::int32_t>(row.flags));
    if (row.type == kLinkedOdbcType) {
      v[9] = text("ODBC;DSN=Sales;DATABASE=sales");
      v[10] = text("dbo." + row.name);
    }
    if (row.type == kLinkedTableType) {
      v[8] = text("C:\\data\\backend.mdb");
      v[10] = text(row.name);
    }
    return v;
  };
  return t;
}

TableSpec aces_table(JetVersion version, const std::vector<CatalogRow>& rows) {
  TableSpec t;
  t.name = "MSysACEs";
  t.columns = {column("ObjectId", ColumnType::Long), column("SID", ColumnType::Binary, version == JetVersion::Jet3 ? 255 : 510),
               column("ACM", ColumnType::Long), column("FInheritable", ColumnType::Boolean)};
  t.indexes = {IndexSpec{"ObjectId", {"ObjectId"}, false, false}};
  t.rows = rows.size();
  t.values = [rows](std::uint64_t r) {
    const CatalogRow& row = rows[r];
    return std::vector<Value>{integer(row.id), bytes(kAdminSid), integer(kFullRights), boolean(row.type == kContainerType)};
  };
  return t;
}

TableSpec queries_table() {
  TableSpec t;
  t.name = "MSysQueries";
  t.columns = {column("ObjectId", ColumnType::Long), column("Attribute", ColumnType::Byte),
               column("Order", ColumnType::Binary, 255), column("Name1", ColumnType::Text, 255),
               column("Name2", ColumnType::Text, 255), column("Expression", ColumnType::Memo),
               column("Flag", ColumnType::Integer), column("LvExtra", ColumnType::Ole)};
  t.indexes = {IndexSpec{"ObjectIdAttribute", {"ObjectId", "Attribute", "Order"}, true, true}};
  return t;
}

// The text columns hold 255 characters and the indexes leave nulls out,
// as the engine defines the table.
TableSpec relationships_table(const std::vector<CatalogRelationship>& relationships) {
  TableSpec t;
  t.name = "MSysRelationships";
  t.columns = {column("szRelationship", ColumnType::Text, 255), column("grbit", ColumnType::Long),
               column("ccolumn", ColumnType::Long), column("icolumn", ColumnType::Long),
               column("szObject", ColumnType::Text, 255), column("szColumn", ColumnType::Text, 255),
               column("szReferencedObject", ColumnType::Text, 255), column("szReferencedColumn", ColumnType::Text, 255)};
  t.indexes = {IndexSpec{"szRelationship", {"szRelationship"}, false, false, true},
               IndexSpec{"szObject", {"szObject"}, false, false, true},
               IndexSpec{"szReferencedObject", {"szReferencedObject"}, false, false, true}};
  // One row per column pair: ccolumn pairs in all, this one the icolumn-th.
  std::vector<std::vector<Value>> rows;
  for (const CatalogRelationship& r : relationships) {
    for (std::size_t i = 0; i < r.columns.size(); ++i) {
      rows.push_back({text(r.name), integer(r.grbit), integer(static_cast<std::int64_t>(r.columns.size())),
                      integer(static_cast<std::int64_t>(i)), text(r.table), text(r.columns[i]), text(r.referenced_table),
                      text(r.referenced_columns[i])});
    }
  }
  t.rows = rows.size();
  t.values = [rows](std::uint64_t r) { return rows[r]; };
  return t;
}

}  // namespace

SystemTables system_tables(JetVersion version, double created, const std::vector<CatalogTable>& user_tables,
                           const std::vector<CatalogRelationship>& relationships) {
  std::vector<CatalogRow> rows{
      {kTablesId, kRootId, "Tables", kContainerType, kSystemObject, false},
      {kDatabasesId, kRootId, "Databases", kContainerType, kSystemObject, false},
      {kRelationshipsId, kRootId, "Relationships", kContainerType, kSystemObject, false},
      {kMSysDbId, kDatabasesId, "MSysDb", kDatabaseType, kSystemObject, false},
      {2, kTablesId, "MSysObjects", kTableType, kSystemObject, false},
      {3, kTablesId, "MSysACEs", kTableType, kSystemObject, false},
      {4, kTablesId, "MSysQueries", kTableType, kSystemObject, false},
      {5, kTablesId, "MSysRelationships", kTableType, kSystemObject, false}};
  std::int32_t next_object_id = kFirstObjectId;
  for (const CatalogTable& t : user_tables) {
    if (t.linked_access) {
      rows.push_back({next_object_id++, kTablesId, t.name, kLinkedTableType, 0, false});
      continue;
    }
    rows.push_back({static_cast<std::int32_t>(t.page), kTablesId, t.name, t.linked_odbc ? kLinkedOdbcType : kTableType,
                    t.flags, t.dropped});
  }
  for (const CatalogRelationship& r : relationships)
    rows.push_back({next_object_id++, kRelationshipsId, r.name, kRelationshipType, 0, false});

  SystemTables out;
  out.tables = {objects_table(version, created, rows), aces_table(version, rows), queries_table(),
                relationships_table(relationships)};
  std::vector<bool> deleted;
  for (const CatalogRow& r : rows) deleted.push_back(r.deleted);
  out.deleted_rows = {deleted, deleted, {}, std::vector<bool>(out.tables[3].rows, false)};
  return out;
}

}  // namespace mervane::jet::sampledb
