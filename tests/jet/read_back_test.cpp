// The verification of a compaction's result reads nothing itself: the
// closing check tells it each table's rows and index entries as it reads
// them. What the check tells must digest exactly as the rows and entries
// of the file do read one by one (the way the copy digests what it
// writes), on every kind of table the corpus and the sample maker hold;
// a byte changed where no structure notices must still change a digest;
// and the check shared among threads must judge a clean file as the check
// on one thread does. The keys of an index copied with its rows are not
// computed again from the result: the entries' order sums must stand for
// them, the same before and after a compaction and different once two
// entries trade rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "jet/check/integrity_check.h"
#include "jet/compact/compact_database.h"
#include "jet/compact/compaction_digest.h"
#include "jet/compact/compaction_verifier.h"
#include "jet/read/page_readers.h"
#include "tests/jet/damage_maker.h"
#include "tests/jet/jet_test_support.h"
#include "sampledb/database_builder.h"
#include "sampledb/sample_description.h"

namespace {

namespace jet = mervane::jet;

// Every table of the file whose definition reads, as the check found them.
std::vector<std::uint32_t> table_pages(const jet::CheckReport& report) {
  std::vector<std::uint32_t> pages;
  for (const auto& [page, salvage] : report.salvage.tables)
    if (salvage.readable) pages.push_back(page);
  return pages;
}

std::vector<jet::CompactedTable> tables_at(const std::vector<std::uint32_t>& pages) {
  std::vector<jet::CompactedTable> tables(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) tables[i].definition_pages = {pages[i]};
  return tables;
}

struct Digests {
  jet::SequenceDigest rows;
  std::vector<jet::SequenceDigest> indexes;
};

// The digests of a table read row by row and entry by entry.
Digests read_one_by_one(const jet::DatabaseFile& db, std::uint32_t page) {
  const jet::TableDef def = db.load_table_def(page);
  Digests d;
  db.for_each_row(def, [&](const jet::RowView& row) {
    jet::add_row(d.rows, db, def, row.bytes, jet::make_pointer(row.location.page, static_cast<std::uint8_t>(row.location.row)));
    return true;
  });
  for (const jet::RealIndex& index : def.real_indexes) {
    jet::SequenceDigest& digest = d.indexes.emplace_back();
    db.for_each_index_entry(def, index, [&](const jet::IndexEntry& e) {
      jet::add_index_entry(digest, e.key, jet::make_pointer(e.row.page, static_cast<std::uint8_t>(e.row.row)));
      return true;
    });
  }
  return d;
}

bool same(const jet::SequenceDigest& a, const jet::SequenceDigest& b) {
  return a.count() == b.count() && a.value() == b.value();
}

// Compares what the check told of each table with the one-by-one digests;
// returns the number of tables that differ.
int tables_told_otherwise(const jet::DatabaseFile& db, const std::vector<std::uint32_t>& pages,
                          const jet::ReadBackDigests& read_back) {
  int differ = 0;
  for (std::uint32_t page : pages) {
    const jet::ReadBackDigests::Table* told = read_back.of(page);
    EXPECT_TRUE(told != nullptr && told->read) << "table at page " << page << " was not told";
    if (told == nullptr) continue;
    const Digests expected = read_one_by_one(db, page);
    bool equal = same(told->rows, expected.rows) && told->indexes.size() <= expected.indexes.size();
    for (std::size_t i = 0; i < expected.indexes.size(); ++i)
      equal = equal && same(i < told->indexes.size() ? told->indexes[i] : jet::SequenceDigest{}, expected.indexes[i]);
    if (!equal) ++differ;
  }
  return differ;
}

std::vector<std::string> files_to_read(const jet_test::TempDir& dir) {
  std::vector<std::string> files = jet_test::corpus_files(true);
  for (jet::JetVersion version : {jet::JetVersion::Jet3, jet::JetVersion::Jet4}) {
    const std::string path =
        (dir.path() / (version == jet::JetVersion::Jet3 ? "sample3.mdb" : "sample4.mdb")).string();
    jet::sampledb::build_database(jet::sampledb::sample_spec(version, 1 << 20, 5, true), path);
    files.push_back(path);
  }
  return files;
}

TEST(ReadBack, TheCheckTellsEveryTableAsItsRowsAndEntriesReadOneByOne) {
  jet_test::TempDir dir;
  for (const std::string& file : files_to_read(dir)) {
    SCOPED_TRACE(file);
    const jet::DatabaseFile db(file);
    const jet::CheckReport plain = jet::check_integrity(db);
    if (!plain.sound()) continue;  // a damaged file's rows are told only as far as they read
    const std::vector<std::uint32_t> pages = table_pages(plain);
    jet::ReadBackDigests read_back(tables_at(pages));
    jet::check_integrity(db, jet::CheckDepth::Full, read_back.observers());
    EXPECT_EQ(tables_told_otherwise(db, pages, read_back), 0);
  }
}

// The files above, and copies of the Jet 4 sample spoilt in every way the
// damage maker knows: the check on threads must find what the check on one
// finds, in the same order.
TEST(ReadBack, TheCheckOnThreadsJudgesAsTheCheckOnOneAndTellsTheSame) {
  jet_test::TempDir dir;
  std::vector<std::string> files = files_to_read(dir);
  const std::string sample = files.back();
  for (const damage::Damage& d : damage::all()) {
    const jet_test::fs::path copy = dir.path() / ("spoilt-" + d.name + ".mdb");
    jet_test::fs::copy_file(sample, copy);
    if (d.apply(copy).applied) files.push_back(copy.string());
  }
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const jet::DatabaseFile db(file);
    const jet::CheckReport plain = jet::check_integrity(db);
    const std::vector<std::uint32_t> pages = table_pages(plain);
    jet::ReadBackDigests read_back(tables_at(pages));
    const jet::CheckReport shared = jet::check_integrity_on_threads(db, 3, read_back.observers());
    ASSERT_EQ(shared.findings.size(), plain.findings.size());
    for (std::size_t i = 0; i < plain.findings.size(); ++i)
      EXPECT_EQ(shared.findings[i].message, plain.findings[i].message) << "in the same order";
    EXPECT_EQ(shared.tables_checked, plain.tables_checked);
    EXPECT_EQ(shared.rows_checked, plain.rows_checked);
    EXPECT_EQ(shared.reclaimable_pages, plain.reclaimable_pages);
    EXPECT_EQ(shared.salvage.tables.size(), plain.salvage.tables.size());
    if (plain.clean()) {
      EXPECT_EQ(tables_told_otherwise(db, pages, read_back), 0);
    }
  }
}

// A long-value page of one table listed in another's long-value page map
// as well: the other table claims it too, and nothing else is amiss. Only
// the merge of the threads' claims sees it when the two tables were
// checked on different threads; whichever threads take them, the finding
// and its order are the single thread's.
TEST(ReadBack, APageTwoTablesOnTwoThreadsClaimIsOwnedTwice) {
  jet_test::TempDir dir;
  const jet_test::fs::path file = dir.path() / "listed-twice.mdb";
  jet::sampledb::build_database(jet::sampledb::sample_spec(jet::JetVersion::Jet4, 1 << 20, 3, false), file.string());
  std::uint64_t bit_byte = 0;
  std::uint8_t bit = 0;
  {
    const jet::DatabaseFile db(file.string());
    const jet::TableDef customers = db.load_table("Customers"), documents = db.load_table("Documents");
    // A page of one of Customers' long values.
    std::uint32_t customers_page = 0;
    const std::size_t notes = static_cast<std::size_t>(
        std::find_if(customers.columns.begin(), customers.columns.end(), [](const jet::Column& c) { return c.long_value(); }) -
        customers.columns.begin());
    db.for_each_row(customers, [&](const jet::RowView& row) {
      const jet::Field field = jet::crack_row(db.version(), customers, row.bytes)[notes];
      if (field.present)
        for (std::uint32_t p : db.long_value_pages(field.bytes)) customers_page = p;
      return customers_page == 0;
    });
    ASSERT_NE(customers_page, 0u) << "the sample's customers have notes on pages of their own";
    // Documents' first long-value page map, an inline bitmap in a usage-map row.
    ASSERT_FALSE(documents.column_usage_maps.empty());
    const jet::UsageMapPointer where = documents.column_usage_maps.front().owned_pages;
    const std::vector<std::uint8_t> page = db.pages().read_page(where.page);
    const jet::RowSlot slot = jet::read_row_slots(db.version(), page, where.page).at(where.row);
    ASSERT_EQ(page[slot.start], jet::usage_map::kInline);
    const std::uint32_t first = jet::get_u32(&page[slot.start + jet::usage_map::kInlineStart]);
    ASSERT_GE(customers_page, first);
    const std::uint32_t n = customers_page - first;
    ASSERT_LT(slot.start + jet::usage_map::kInlineBitmap + n / 8, slot.end) << "within the map's reach";
    bit_byte = std::uint64_t{where.page} * jet::kJet4PageSize + slot.start + jet::usage_map::kInlineBitmap + n / 8;
    bit = static_cast<std::uint8_t>(1u << (n % 8));
  }
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(file);
  ASSERT_EQ(bytes[bit_byte] & bit, 0) << "not listed before";
  bytes[bit_byte] |= bit;
  jet_test::write_bytes(file, bytes);

  const jet::DatabaseFile db(file.string());
  const jet::CheckReport plain = jet::check_integrity(db);
  ASSERT_EQ(plain.findings.size(), 1u);
  EXPECT_NE(plain.findings.front().message.find("owned twice"), std::string::npos) << plain.findings.front().message;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const jet::CheckReport shared = jet::check_integrity_on_threads(db, 3);
    ASSERT_EQ(shared.findings.size(), 1u) << "attempt " << attempt;
    EXPECT_EQ(shared.findings.front().message, plain.findings.front().message);
  }
}

// A byte of a long value's data changed: every structure still reads, so
// the check stays clean, and only the digest of the table's rows tells.
TEST(ReadBack, AChangedByteOfALongValueChangesItsTablesDigest) {
  jet_test::TempDir dir;
  const jet_test::fs::path original = dir.path() / "original.mdb";
  jet::sampledb::build_database(jet::sampledb::sample_spec(jet::JetVersion::Jet4, 1 << 20, 9, false), original.string());
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(original);
  const std::size_t page_size = jet::kJet4PageSize;
  std::size_t changed = 0;
  for (std::size_t at = bytes.size() - page_size; at > page_size && changed == 0; at -= page_size) {
    const std::span<const std::uint8_t> page(&bytes[at], page_size);
    if (jet::is_lval_page(page)) changed = at + page_size - 1;  // the last byte of the page's first row
  }
  ASSERT_NE(changed, 0u) << "the sample holds long values";
  bytes[changed] ^= 0x20;
  const jet_test::fs::path spoilt = dir.path() / "spoilt.mdb";
  jet_test::write_bytes(spoilt, bytes);

  const jet::DatabaseFile before(original.string()), after(spoilt.string());
  const jet::CheckReport report = jet::check_integrity(after);
  ASSERT_TRUE(report.clean()) << "no structure notices the change";
  const std::vector<std::uint32_t> pages = table_pages(report);
  jet::ReadBackDigests told_before(tables_at(pages)), told_after(tables_at(pages));
  jet::check_integrity_on_threads(before, 2, told_before.observers());
  jet::check_integrity_on_threads(after, 2, told_after.observers());
  int differ = 0;
  for (std::uint32_t page : pages) differ += same(told_before.of(page)->rows, told_after.of(page)->rows) ? 0 : 1;
  EXPECT_EQ(differ, 1) << "the one table whose long value changed";
}

// The order sums of every index of the user tables, by table name and index number.
std::map<std::pair<std::string, int>, std::uint64_t> user_order_sums(const std::string& file) {
  const jet::DatabaseFile db(file);
  const jet::CheckReport report = jet::check_integrity(db);
  EXPECT_TRUE(report.sound()) << file;
  std::map<std::pair<std::string, int>, std::uint64_t> sums;
  for (const auto& [page, salvage] : report.salvage.tables) {
    if (salvage.entry.name.rfind("MSys", 0) == 0) continue;
    for (const auto& [index, sum] : salvage.entry_order_sums) sums[{salvage.entry.name, index}] = sum;
  }
  return sums;
}

TEST(ReadBack, EntryOrderSumsFollowTheRowsThroughACompactionAndChangeWhenEntriesTradeRows) {
  jet_test::TempDir dir;
  const std::string source = (dir.path() / "sample.mdb").string();
  jet::sampledb::build_database(jet::sampledb::sample_spec(jet::JetVersion::Jet4, 1 << 20, 5, true), source);
  const std::string compacted = (dir.path() / "compacted.mdb").string();
  jet::compact_database(source, compacted);
  const auto before = user_order_sums(source);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(user_order_sums(compacted), before) << "every entry points at the row in the same place";

  const jet_test::fs::path spoilt = dir.path() / "traded.mdb";
  jet_test::fs::copy_file(compacted, spoilt);
  std::optional<damage::Damage> trade;
  for (const damage::Damage& d : damage::all())
    if (d.name == "IndexEntriesTradeRows") trade = d;
  ASSERT_TRUE(trade && trade->apply(spoilt).applied);
  const jet::DatabaseFile db(spoilt.string());
  std::map<std::pair<std::string, int>, std::uint64_t> after;
  for (const auto& [page, salvage] : jet::check_integrity(db).salvage.tables)
    for (const auto& [index, sum] : salvage.entry_order_sums) after[{salvage.entry.name, index}] = sum;
  int changed = 0;
  for (const auto& [index, sum] : before) changed += after.count(index) && after.at(index) != sum ? 1 : 0;
  EXPECT_EQ(changed, 1) << "the traded entries' index alone";
}

}  // namespace
