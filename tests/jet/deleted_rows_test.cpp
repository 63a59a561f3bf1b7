// Deleted rows and dropped tables found again (jet/recover), on the sample
// builder's databases, which tell exactly what they deleted: every row
// found whole is one that was deleted, with its values as written, and
// every deleted row whose bytes survive is found; a row whose bytes were
// spoilt is never passed off as whole. The copy with the recovered tables
// reads clean, and mdbtools counts their rows.
#include <gtest/gtest.h>

#include <map>

#include "jet/check/integrity_check.h"
#include "jet/query/value_text.h"
#include "jet/read/page_readers.h"
#include "jet/recover/recovered_copy.h"
#include "jet_test_support.h"
#include "sampledb/database_builder.h"
#include "sampledb/description_text.h"

namespace mervane::jet {
namespace {

using jet_test::TempDir;

// Long values inline, on one page and in chains; a column dropped and one
// added after rows were written; a table dropped with its rows.
const char kSpec[] = R"(
seed 5
table Gone rows=120 dropped
column ID long
column Label text 40 size=3..30
column Notes memo size=10..3000
table Customers rows=600 delete=0.25 rewrite=0.1
column CustomerID long
column Name text 50 null=0.1 size=5..40
column Born datetime null=0.2
column Paid boolean
column Notes memo size=10..6000 null=0.2
column Photo ole size=100..9000 null=0.5
index PrimaryKey CustomerID primary
table Orders rows=900 delete=0.1
column OrderID long
column Amount money
column Old text 20 deleted
column Added text 20 added=450
index PrimaryKey OrderID primary
)";

std::string row_key(const std::vector<Value>& values) {
  std::string key;
  for (const Value& v : values) key += value_to_text(v) + '\x1f';
  return key;
}

struct Built {
  std::string path;
  std::map<std::string, std::multiset<std::string>> deleted;  // table -> rows deleted
  std::uint64_t deleted_count = 0;
};

Built build(const TempDir& dir, JetVersion version) {
  sampledb::DatabaseSpec spec = sampledb::parse_spec_text(kSpec);
  spec.version = version;
  spec.record_deleted_rows = true;
  Built b;
  b.path = (dir.path() / "deleted.mdb").string();
  for (const sampledb::BuiltTable& t : sampledb::build_database(spec, b.path).tables)
    for (const std::vector<Value>& row : t.deleted_values) {
      b.deleted[t.name].insert(row_key(row));
      ++b.deleted_count;
    }
  return b;
}

class DeletedRowsTest : public ::testing::TestWithParam<JetVersion> {};

TEST_P(DeletedRowsTest, FindsEveryDeletedRowWholeAndNothingElse) {
  TempDir dir;
  const Built built = build(dir, GetParam());
  DeletedRows found;
  {
    const DatabaseFile db(built.path);
    found = find_deleted_rows(db);
  }
  std::map<std::string, std::multiset<std::string>> unmatched = built.deleted;
  for (const RecoverableTable& t : found.tables) {
    EXPECT_EQ(t.dropped, t.name == "Gone") << t.name;
    EXPECT_EQ(t.partly_overwritten_rows(), 0u) << t.name;
    for (const DeletedRow& row : t.rows) {
      auto& rows = unmatched[t.name];
      const auto match = rows.find(row_key(row.values));
      ASSERT_NE(match, rows.end()) << t.name << " page " << row.at.page << " row " << row.at.row
                                   << ": a row reported that was never deleted";
      rows.erase(match);
    }
  }
  EXPECT_EQ(found.whole_rows(), built.deleted_count) << "every deleted row's bytes survive in the builder's file";
  EXPECT_EQ(found.tables_with_whole_rows(), 3u);

  // The copy: each table's rows in <table>_Recovered, which both the
  // closing check and mdbtools read.
  const std::string copy = (dir.path() / "recovered.mdb").string();
  const CompactionReport report = write_recovered_copy(built.path, copy, found);
  EXPECT_FALSE(report.lost_anything());
  const DatabaseFile written(copy);
  EXPECT_TRUE(check_integrity(written).clean());
  for (const RecoverableTable& t : found.tables) {
    const TableDef def = written.load_table(t.name + "_Recovered");
    std::uint64_t rows = 0;
    written.for_each_row(def, [&](const RowView& row) {
      EXPECT_EQ(built.deleted.at(t.name).count(row_key(written.decode_row(def, row.bytes))), 1u) << t.name;
      ++rows;
      return true;
    });
    EXPECT_EQ(rows, t.whole_rows()) << t.name;
    if (jet_test::have_tool("mdb-count")) {
      EXPECT_EQ(jet_test::run("mdb-count " + jet_test::shell_quote(copy) + " " + t.name + "_Recovered"),
                std::to_string(t.whole_rows()) + "\n");
    }
  }
}

// A deleted row whose date now reads as no number (its bytes reused in
// part) is only partly there, as is one whose memo's long-value row a live
// row took; one whose bytes are zeroed is gone. None is whole.
TEST_P(DeletedRowsTest, SpoiltRowsAreNeverWhole) {
  TempDir dir;
  const Built built = build(dir, GetParam());
  DeletedRows before;
  {
    const DatabaseFile db(built.path);
    before = find_deleted_rows(db);
  }
  const RecoverableTable* customers = nullptr;
  for (const RecoverableTable& t : before.tables)
    if (t.name == "Customers") customers = &t;
  ASSERT_NE(customers, nullptr);
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(built.path);
  const std::size_t page_size = GetParam() == JetVersion::Jet3 ? kJet3PageSize : kJet4PageSize;
  const auto row_of = [&](const DeletedRow& r) {
    const std::span<const std::uint8_t> page(&bytes[r.at.page * page_size], page_size);
    const RowSlot slot = read_row_slots_salvaging(GetParam(), page, r.at.page)[r.at.row];
    return std::span<std::uint8_t>(&bytes[r.at.page * page_size + slot.start], slot.end - slot.start);
  };
  // The first row with a date loses it; the next one is zeroed.
  std::size_t spoilt = 0, zeroed = 0;
  for (std::size_t i = 0; i < customers->rows.size(); ++i) {
    const std::span<std::uint8_t> row = row_of(customers->rows[i]);
    const std::vector<Field> fields = crack_row(GetParam(), customers->def, row);
    if (!fields[2].present) continue;
    auto* born = const_cast<std::uint8_t*>(fields[2].bytes.data());
    std::fill(born, born + fields[2].bytes.size(), 0xFF);
    spoilt = i;
    zeroed = i + 1;
    std::fill(row_of(customers->rows[zeroed]).begin(), row_of(customers->rows[zeroed]).end(), 0);
    break;
  }
  ASSERT_GT(zeroed, 0u);
  // A later row's memo, kept on a long-value page: its long-value row is
  // taken for a live one (its slot's flags cleared), as when another row
  // reused it.
  std::size_t reused = 0;
  for (std::size_t i = zeroed + 1; i < customers->rows.size() && reused == 0; ++i) {
    const std::vector<Field> fields = crack_row(GetParam(), customers->def, row_of(customers->rows[i]));
    if (!fields[4].present || fields[4].bytes.size() != long_value::kFieldSize ||
        (get_u32(fields[4].bytes.data()) & long_value::kSinglePage) == 0)
      continue;
    const std::uint32_t pointer = get_u32(fields[4].bytes.data() + long_value::kPointer);
    std::uint8_t* flags = &bytes[pointer_page(pointer) * page_size + row_count_offset(GetParam()) + 2 +
                                 2 * std::size_t{pointer_row(pointer)}];
    put_u16(flags, get_u16(flags) & data_page::kOffsetMask);
    reused = i;
  }
  ASSERT_GT(reused, 0u);
  jet_test::write_bytes(built.path, bytes);

  const DatabaseFile db(built.path);
  const DeletedRows after = find_deleted_rows(db);
  for (const RecoverableTable& t : after.tables) {
    if (t.name != "Customers") continue;
    EXPECT_EQ(t.whole_rows(), customers->whole_rows() - 3);
    EXPECT_EQ(t.partly_overwritten_rows() + t.gone, 3u);
    for (const DeletedRow& row : t.rows) {
      EXPECT_FALSE(row.at == customers->rows[zeroed].at && row.state == DeletedRowState::Whole);
      if (row.at == customers->rows[spoilt].at) {
        EXPECT_EQ(row.state, DeletedRowState::PartlyOverwritten);
        EXPECT_FALSE(row.certain[2]);
        EXPECT_EQ(value_to_text(row.values[0]), value_to_text(customers->rows[spoilt].values[0])) << "the rest is certain";
      }
      if (row.at == customers->rows[reused].at) {
        EXPECT_EQ(row.state, DeletedRowState::PartlyOverwritten);
        EXPECT_FALSE(row.certain[4]) << "its memo is another row's now";
        EXPECT_TRUE(row.certain[1]);
      }
    }
  }
  // A compaction's count keeps nothing of the rows but their state, and
  // judges them the same.
  const DeletedRows counted = find_deleted_rows(db, {false});
  ASSERT_EQ(counted.tables.size(), after.tables.size());
  for (std::size_t t = 0; t < counted.tables.size(); ++t) {
    EXPECT_EQ(counted.tables[t].whole_rows(), after.tables[t].whole_rows()) << after.tables[t].name;
    EXPECT_EQ(counted.tables[t].partly_overwritten_rows(), after.tables[t].partly_overwritten_rows());
    for (const DeletedRow& row : counted.tables[t].rows) EXPECT_TRUE(row.values.empty() && row.certain.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DeletedRowsTest, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const ::testing::TestParamInfo<JetVersion>& p) {
                           return std::string(p.param == JetVersion::Jet3 ? "Jet3" : "Jet4");
                         });

}  // namespace
}  // namespace mervane::jet
