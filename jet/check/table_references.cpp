#include "jet/check/table_references.h"

#include "jet/format/table_id_columns.h"
#include "jet/format/text_compare.h"

namespace mervane::jet::integrity {

std::vector<std::size_t> TableReferences::id_columns_of(const TableDef& t) {
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].type == ColumnType::Long && holds_table_ids(t.name, t.columns[i].name)) columns.push_back(i);
  return columns;
}

void TableReferences::record_ids(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields,
                const std::vector<std::size_t>& columns) {
  IdRow row{at, {}};
  for (std::size_t c : columns) row.ids.push_back(decode_field(c_.version_, t.columns[c], fields[c]).integer);
  c_.id_rows_[t.first_page].push_back(std::move(row));
}

// The tables a row of MSysRelationships names (by name, not by id).
void TableReferences::record_relationship(const TableDef& t, const RowLocation& at, const std::vector<Field>& fields) {
  RelationshipRow row{at, {}};
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (equal_ignoring_case(t.columns[i].name, "szObject") ||
        equal_ignoring_case(t.columns[i].name, "szReferencedObject"))
      row.tables.push_back(decode_field(c_.version_, t.columns[i], fields[i]).text);
  c_.relationship_rows_.push_back(std::move(row));
}

// A relationship of a table that the repair loses goes with the table.
// Rows naming tables the file holds no definition of (linked tables, which
// the catalog lists by name alone) stay as they are.
void TableReferences::settle_relationships() {
  if (c_.relationship_rows_.empty()) return;
  std::set<std::string> kept, lost;
  for (const auto& [page, salvage] : c_.plan().tables)
    (salvage.readable ? kept : lost).insert(salvage.entry.name);
  for (const std::string& name : kept) lost.erase(name);
  for (const auto& [page, salvage] : c_.plan().tables) {
    if (!equal_ignoring_case(salvage.entry.name, "MSysRelationships")) continue;
    TableSalvage& relationships = c_.plan().tables.at(page);
    std::size_t dropped = 0;
    for (const RelationshipRow& row : c_.relationship_rows_)
      for (const std::string& table : row.tables)
        if (lost.count(table) != 0) {
          relationships.left_out.insert(row.at);
          ++dropped;
          break;
        }
    if (dropped > 0)
      c_.tidy(relationships.entry.name,
           std::to_string(dropped) + " rows name tables that are lost; they go with the tables");
  }
}

// Once every table is checked: a catalog row of a lost table goes with
// it, and a row of a table of ids that names an id no object has (left by
// an object long gone) is left out, since after the compaction that id
// may be another table's.
// A foreign key names the other table of its relationship by id; one
// that names no table that comes through loses its relationship.
void TableReferences::settle_foreign_keys() {
  for (const ForeignKey& fk : c_.foreign_keys_) {
    auto found = c_.plan().tables.find(fk.related_page);
    if (found != c_.plan().tables.end() && found->second.readable) continue;
    c_.damage(fk.table, "foreign key '" + fk.index + "' names page " + std::to_string(fk.related_page) +
                         ", which holds no table that can be read; the relationship is dropped");
    c_.plan().losses.push_back({LossKind::Relationship, errnum::kJetCorrupt, fk.table,
                             "the relationship of foreign key '" + fk.index + "' of table \"" + fk.table +
                                 "\" is lost: the other table (id " + std::to_string(fk.related_page) + ") is gone",
                             std::nullopt});
  }
}

void TableReferences::settle_id_references() {
  for (const CatalogEntry& e : c_.plan().catalog) {
    if (!e.has_definition() || e.table_page() == kCatalogTableDefPage) continue;
    auto found = c_.plan().tables.find(e.table_page());
    if (found == c_.plan().tables.end() || !found->second.readable ||
        found->second.entry.location != e.location)
      c_.catalog_salvage().left_out.insert(e.location);
  }
  leave_out_orphans();
  const std::set<std::int64_t> object_ids = live_object_ids();
  for (auto& [page, rows] : c_.id_rows_) {
    if (page == kCatalogTableDefPage) continue;
    TableSalvage& salvage = c_.plan().tables.at(page);
    std::size_t stale = 0;
    for (const IdRow& row : rows) {
      for (std::int64_t id : row.ids) {
        if (!could_be_table_id(id) || object_ids.count(id) != 0) continue;
        salvage.left_out.insert(row.at);
        ++stale;
        break;
      }
    }
    if (stale > 0)
      c_.tidy(salvage.entry.name, std::to_string(stale) +
                                   " rows name objects that no longer exist (a compaction leaves them out)");
  }
}

// The objects the compacted catalog names.
std::set<std::int64_t> TableReferences::live_object_ids() {
  std::set<std::int64_t> ids;
  for (const CatalogEntry& e : c_.plan().catalog)
    if (c_.catalog_salvage().left_out.count(e.location) == 0) ids.insert(e.id);
  return ids;
}

// Only tables have ids that are page numbers. An object of another type
// with such an id (its type or id damaged) would collide with whichever
// table takes that id once tables are renumbered. A row whose parent
// names no object (the top containers' parent apart) is damaged too:
// nothing in the database reaches it, and readers that go by its garbled
// type take it for a table that is not there. Rows are left out until
// none is left naming a parent that a left-out row held.
void TableReferences::leave_out_orphans() {
  for (bool changed = true; changed;) {
    changed = false;
    const std::set<std::int64_t> object_ids = live_object_ids();
    for (const CatalogEntry& e : c_.plan().catalog) {
      if (e.has_definition() || c_.catalog_salvage().left_out.count(e.location) != 0) continue;
      std::string why;
      if (could_be_table_id(e.id))
        why = "has the id " + std::to_string(e.id) + ", which only a table can have, but is of type " +
              std::to_string(e.type);
      else if (e.parent_id != kCatalogRootParentId && object_ids.count(e.parent_id) == 0)
        why = "names the parent " + std::to_string(e.parent_id) + ", which no object has";
      else
        continue;
      leave_out_catalog_row(e.name, e.location, why);
      changed = true;
    }
  }
}

void TableReferences::leave_out_catalog_row(const std::string& name, const RowLocation& at, const std::string& why) {
  c_.damage(std::string(kCatalogName), "the catalog row of \"" + name + "\" " + why + "; the row is left out");
  c_.catalog_salvage().left_out.insert(at);
  c_.lose(LossKind::Row, std::string(kCatalogName), "the catalog row of \"" + name + "\" " + why,
       make_pointer(at.page, static_cast<std::uint8_t>(at.row)));
}

}  // namespace mervane::jet::integrity
