// A database that grew and shrank: a large table filled and then dropped
// leaves free pages ahead of the definitions of every table made after it,
// so those tables have ids (definition pages) late in the file, and the
// foreign keys between them name those late pages. Compacted, the file
// shrinks to about the pages its live data needs with no blank page, the
// tables are renumbered, the foreign keys follow them in both definitions,
// MSysRelationships keeps its rows, both independent readers read every
// table as before, and a second compaction changes nothing. Jet 3 and Jet 4.
#include <gtest/gtest.h>

#include <set>

#include "jet/dao/dao.h"
#include "jet/check/integrity_check.h"
#include "jet/read/database_file.h"
#include "tests/jet/compact_support.h"
#include "sampledb/database_builder.h"

namespace {

using namespace mervane::jet;
using namespace mervane::jet::sampledb;
using compact_test::path;
namespace fs = jet_test::fs;

DatabaseSpec late_definitions(JetVersion version) {
  DatabaseSpec spec;
  spec.version = version;
  spec.seed = 9;

  // Made first: its definition stays near the start of the file.
  TableSpec suppliers;
  suppliers.name = "Suppliers";
  suppliers.columns = {column("SupplierID", ColumnType::Long), column("Name", ColumnType::Text, 40, 0, 5, 30)};
  suppliers.indexes = {IndexSpec{"PrimaryKey", {"SupplierID"}, true, true}};
  suppliers.rows = 50;

  // Filled, then dropped: its pages lie free before every table below.
  TableSpec archive;
  archive.name = "Archive";
  archive.columns = {column("ArchiveID", ColumnType::Long), column("Label", ColumnType::Text, 100, 0, 20, 90),
                     column("Body", ColumnType::Memo, 0, 0, 100, 600)};
  archive.indexes = {IndexSpec{"PrimaryKey", {"ArchiveID"}, true, true}, IndexSpec{"Label", {"Label"}, false, false}};
  archive.rows = 4000;
  archive.dropped = true;

  TableSpec customers;
  customers.name = "Customers";
  customers.columns = {column("CustomerID", ColumnType::Long), column("Name", ColumnType::Text, 40, 0, 5, 30),
                       column("City", ColumnType::Text, 30, 0.1, 3, 20), column("Notes", ColumnType::Memo, 0, 0.3, 20, 400)};
  customers.indexes = {IndexSpec{"PrimaryKey", {"CustomerID"}, true, true}, IndexSpec{"Name", {"Name"}, false, false}};
  customers.rows = 1500;

  TableSpec orders;
  orders.name = "Orders";
  orders.columns = {column("OrderID", ColumnType::Long),         column("CustomerID", ColumnType::Long, 0, 0.05),
                    column("SupplierID", ColumnType::Long, 0, 0.1), column("Ordered", ColumnType::DateTime),
                    column("Amount", ColumnType::Money),          column("Comment", ColumnType::Text, 60, 0.3, 5, 50)};
  // The foreign key to Customers shares the plain CustomerID index; the
  // one to Suppliers gets a real index of its own.
  orders.indexes = {IndexSpec{"PrimaryKey", {"OrderID"}, true, true}, IndexSpec{"CustomerID", {"CustomerID"}, false, false},
                    IndexSpec{"Ordered", {"Ordered"}, false, false}};
  orders.rows = 6000;

  // A link to a table of an ODBC source, made late too: the file holds its
  // definition alone, and the catalog's row of type 4 names it by page.
  TableSpec prices;
  prices.name = "dbo_Prices";
  prices.columns = {column("PriceID", ColumnType::Long), column("Label", ColumnType::Text, 40)};
  prices.indexes = {IndexSpec{"PrimaryKey", {"PriceID"}, true, true}};
  prices.linked_odbc = true;

  spec.tables = {suppliers, archive, customers, orders, prices};
  // Links to tables of another Access file, and a relationship between
  // them that only MSysRelationships holds.
  spec.linked_tables = {"Members", "Clubs"};
  spec.linked_relationships = {{"ClubsMembers", "Members", "ClubID", "Clubs", "ClubID"}};
  // Between two late tables, and from a late table to an early one.
  spec.relationships = {RelationshipSpec{"", "Orders", {"CustomerID"}, "Customers", true, false, true},
                        RelationshipSpec{"", "Orders", {"SupplierID"}, "Suppliers", true, true, false}};
  return spec;
}

const BuiltTable& built(const BuildReport& report, const std::string& name) {
  for (const BuiltTable& t : report.tables)
    if (t.name == name) return t;
  throw std::runtime_error("no table " + name);
}

const LogicalIndex* logical_index(const TableDef& table, const std::string& name) {
  for (const LogicalIndex& li : table.logical_indexes)
    if (li.name == name) return &li;
  return nullptr;
}

const LogicalIndex* logical_index(const TableDef& table, int number) {
  for (const LogicalIndex& li : table.logical_indexes)
    if (li.number == number) return &li;
  return nullptr;
}

// In `db`, relationship `name` is a foreign key of `many` naming the
// definition page of `one` and a foreign key there that names `many` back.
void expect_foreign_key(const path& db, const std::string& name, const std::string& many, const std::string& one) {
  SCOPED_TRACE(db.filename().string() + ": " + name);
  const DatabaseFile file(db.string());
  const TableDef referring = file.load_table(many);
  const TableDef referred = file.load_table(one);
  const LogicalIndex* fk = logical_index(referring, name);
  ASSERT_NE(fk, nullptr);
  EXPECT_EQ(fk->kind, IndexKind::ForeignKey);
  EXPECT_EQ(fk->related_table_page, referred.first_page);
  const LogicalIndex* back = logical_index(referred, fk->related_index);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, IndexKind::ForeignKey);
  EXPECT_EQ(back->related_table_page, referring.first_page);
  EXPECT_EQ(back->related_index, fk->number);
}

// The values of `column` in mdb-export's rows of `table`.
std::vector<std::string> exported_column(const path& db, const std::string& table, const std::string& column) {
  const auto rows = jet_test::parse_csv(jet_test::run("mdb-export " + jet_test::shell_quote(db.string()) + " " +
                                                      jet_test::shell_quote(table)));
  std::vector<std::string> values;
  if (rows.empty()) return values;
  const auto at = static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), column) - rows[0].begin());
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (at < rows[r].size()) values.push_back(rows[r][at]);
  return values;
}

class LateDefinitions : public ::testing::TestWithParam<JetVersion> {
 protected:
  void SetUp() override {
    source_ = dir_.path() / "source.mdb";
    result_ = dir_.path() / "result.mdb";
    report_ = build_database(late_definitions(GetParam()), source_.string());
    DBEngine().CompactDatabase(source_.string(), result_.string());
  }

  std::uint32_t page_size() const { return page_size_of(GetParam()); }

  jet_test::TempDir dir_;
  path source_, result_;
  BuildReport report_;
};

TEST_P(LateDefinitions, TheTablesMadeAfterTheDropHaveTheirDefinitionsLate) {
  const BuiltTable& archive = built(report_, "Archive");
  EXPECT_TRUE(archive.dropped);
  for (const char* late : {"Customers", "Orders"})
    EXPECT_GE(built(report_, late).definition_page, archive.definition_page + archive.pages) << late;
  EXPECT_LT(built(report_, "Suppliers").definition_page, archive.definition_page);
  expect_foreign_key(source_, "CustomersOrders", "Orders", "Customers");
  expect_foreign_key(source_, "SuppliersOrders", "Orders", "Suppliers");
}

TEST_P(LateDefinitions, CompactsToAboutItsLiveDataWithNoBlankPage) {
  const auto source_pages = fs::file_size(source_) / page_size();
  const auto result_pages = fs::file_size(result_) / page_size();
  std::cout << (GetParam() == JetVersion::Jet3 ? "Jet 3" : "Jet 4") << ": source " << source_pages << " pages ("
            << fs::file_size(source_) << " bytes), compacted " << result_pages << " pages (" << fs::file_size(result_)
            << " bytes), live data " << report_.live_pages() << " pages (" << report_.live_bytes()
            << " bytes of rows and long values)\n";
  EXPECT_LE(result_pages * 10, report_.live_pages() * 12ULL) << "more than 1.2 times the pages of the live data";
  EXPECT_LT(result_pages * 2, source_pages) << "the dropped table's free pages should be gone";

  const DatabaseFile result(result_.string());
  const CheckReport check = check_integrity(result);
  for (const Finding& f : check.findings) ADD_FAILURE() << f.table << ": " << f.message;
  EXPECT_TRUE(check.reclaimable_pages.empty()) << check.reclaimable_pages.size() << " pages hold nothing live";
  std::vector<std::uint8_t> page;
  for (std::uint32_t p = 0; p < result.pages().page_count(); ++p) {
    result.pages().read_page(p, page);
    EXPECT_FALSE(std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; })) << "page " << p << " is blank";
  }
}

TEST_P(LateDefinitions, ForeignKeysFollowTheRenumberedTables) {
  const DatabaseFile source(source_.string()), result(result_.string());
  EXPECT_LT(result.load_table("Customers").first_page, source.load_table("Customers").first_page);
  EXPECT_LT(result.load_table("Orders").first_page, source.load_table("Orders").first_page);
  expect_foreign_key(result_, "CustomersOrders", "Orders", "Customers");
  expect_foreign_key(result_, "SuppliersOrders", "Orders", "Suppliers");
}

TEST_P(LateDefinitions, ALinkedTableIsSoundAndKeepsItsDefinitionUnderItsNewId) {
  const auto linked = [](const DatabaseFile& db) {
    for (const CatalogEntry& e : db.catalog())
      if (e.name == "dbo_Prices") return e;
    throw std::runtime_error("no catalog row of dbo_Prices");
  };
  const DatabaseFile source(source_.string()), result(result_.string());
  for (const Finding& f : check_integrity(source).findings)
    EXPECT_NE(f.severity, Severity::Damage) << f.table << ": " << f.message;
  const CatalogEntry before = linked(source), after = linked(result);
  EXPECT_EQ(after.type, 4);
  EXPECT_EQ(before.id, static_cast<std::int32_t>(built(report_, "dbo_Prices").definition_page));
  EXPECT_LT(after.id, before.id);
  const TableDef def = result.load_table_def(after.table_page());
  ASSERT_EQ(def.columns.size(), 2U);
  EXPECT_EQ(def.columns[1].name, "Label");
}

TEST_P(LateDefinitions, MdbtoolsReadsTheSameTablesRelationshipsAndJoins) {
  if (!jet_test::have_tool("mdb-export")) GTEST_SKIP() << "mdbtools (mdb-tables, mdb-export) is not installed";
  compact_test::expect_same_tables_through_mdbtools(source_, result_);
  const std::vector<std::string> relationships = compact_test::mdb_export(result_, "MSysRelationships");
  EXPECT_EQ(relationships.size(), 4U) << "a header and one row per relationship, the linked tables' one included";
  EXPECT_EQ(relationships, compact_test::mdb_export(source_, "MSysRelationships"));
  for (const char* table : {"Customers", "Orders", "Suppliers"})
    EXPECT_EQ(compact_test::mdb_export(result_, table), compact_test::mdb_export(source_, table)) << table;
  const auto schema = [](const path& db) {
    return jet_test::run("mdb-schema --relations " + jet_test::shell_quote(db.string()) + " postgres 2>&1 | grep 'FOREIGN KEY'");
  };
  EXPECT_NE(schema(result_), "");
  EXPECT_EQ(schema(result_), schema(source_));

  // Every order names a customer and a supplier the compacted file has.
  const std::vector<std::string> customers = exported_column(result_, "Customers", "CustomerID");
  const std::vector<std::string> suppliers = exported_column(result_, "Suppliers", "SupplierID");
  const std::set<std::string> customer_ids(customers.begin(), customers.end());
  const std::set<std::string> supplier_ids(suppliers.begin(), suppliers.end());
  std::size_t joined = 0;
  for (const std::string& id : exported_column(result_, "Orders", "CustomerID")) {
    if (id.empty()) continue;
    EXPECT_EQ(customer_ids.count(id), 1U) << "order of customer " << id;
    ++joined;
  }
  for (const std::string& id : exported_column(result_, "Orders", "SupplierID")) {
    if (!id.empty()) {
      EXPECT_EQ(supplier_ids.count(id), 1U) << "order of supplier " << id;
    }
  }
  EXPECT_GT(joined, 5000U);
}

TEST_P(LateDefinitions, MdbReaderReadsTheSameTables) {
  if (!compact_test::have_mdb_reader()) GTEST_SKIP() << "node or the npm package mdb-reader is not installed";
  compact_test::expect_same_through_mdb_reader(source_, result_);
}

TEST_P(LateDefinitions, ASecondCompactionGivesTheSameBytes) {
  const path again = dir_.path() / "again.mdb";
  DBEngine().CompactDatabase(result_.string(), again.string());
  EXPECT_EQ(jet_test::read_bytes(again), jet_test::read_bytes(result_));
}

INSTANTIATE_TEST_SUITE_P(Versions, LateDefinitions, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& test) { return std::string(test.param == JetVersion::Jet3 ? "Jet3" : "Jet4"); });

}  // namespace
