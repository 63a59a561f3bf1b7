// A database encrypted with a database key (RC4 per page, key = database key
// XOR page number) compacts into a file encrypted the same way, which both
// independent readers decrypt to the same rows as the source.
#include <gtest/gtest.h>

#include "jet/dao/dao.h"
#include "jet/read/database_file.h"
#include "jet/format/format.h"
#include "jet/check/integrity_check.h"
#include "jet/format/rc4.h"
#include "tests/jet/compact_support.h"

namespace {

using compact_test::path;
namespace jet = mervane::jet;

// Writes `key` into the header of a Jet 4 file, pages left as they are.
void set_header_key(std::vector<std::uint8_t>& bytes, std::uint32_t key) {
  std::uint8_t* masked = &bytes[jet::header::kMaskStart];
  jet::rc4_apply(jet::header::kMaskKey, 4, masked, jet::header::kMaskLengthJet4);
  jet::put_u32(&bytes[jet::header::kDatabaseKey], key);
  jet::rc4_apply(jet::header::kMaskKey, 4, masked, jet::header::kMaskLengthJet4);
}

// Sets `key` as the database key of a plain Jet 4 file and encrypts its pages.
void encrypt(std::vector<std::uint8_t>& bytes, std::uint32_t key) {
  set_header_key(bytes, key);
  for (std::uint32_t page = 1; page < bytes.size() / jet::kJet4PageSize; ++page) {
    std::uint8_t page_key[4];
    jet::put_u32(page_key, key ^ page);
    jet::rc4_apply(page_key, 4, &bytes[page * jet::kJet4PageSize], jet::kJet4PageSize);
  }
}

TEST(CompactEncrypted, ResultIsEncryptedLikeTheSourceAndReadsTheSame) {
  const path sample = jet_test::corpus_dir() / "jet4" / "delTestV2000.mdb";
  if (!jet_test::fs::exists(sample)) GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR;
  jet_test::TempDir dir;
  const path plain = jet_test::copy_into(sample, dir.path(), "plain.mdb");
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(plain);
  encrypt(bytes, 0x5A17C0DE);
  const path source = dir.path() / "source.mdb";
  jet_test::write_bytes(source, bytes);
  const path result = dir.path() / "result.mdb";

  jet::DBEngine().CompactDatabase(source.string(), result.string());

  jet::DatabaseFile compacted(result.string());
  EXPECT_EQ(compacted.pages().header().database_key, 0x5A17C0DEU);
  EXPECT_TRUE(jet::check_integrity(compacted).sound());
  // Page 2 (the catalog's definition) is stored encrypted, not in the clear.
  const std::vector<std::uint8_t> stored = jet_test::read_bytes(result);
  EXPECT_NE(stored[2 * jet::kJet4PageSize], jet::page_type::kTableDef);
  if (jet_test::have_tool("mdb-export")) {
    compact_test::expect_same_tables_through_mdbtools(plain, result);
  }
  if (compact_test::have_mdb_reader()) {
    int status = -1;
    EXPECT_EQ(compact_test::mdb_reader_dump(result, &status), compact_test::mdb_reader_dump(plain, nullptr));
    EXPECT_EQ(status, 0);
  }
}

// A garbled byte in the header's key makes a plain file look encrypted.
// That is damage: the repair reads the pages as stored, loses nothing and
// writes a file without a key, even where pages 1 and 2 are gone too; a
// truly encrypted file whose catalog page is damaged keeps its key.
TEST(CompactEncrypted, AKeyGarbledInThePlainFilesHeaderIsDamageNotEncryption) {
  const path sample = jet_test::corpus_dir() / "jet4" / "delTestV2000.mdb";
  if (!jet_test::fs::exists(sample)) GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR;
  jet_test::TempDir dir;
  const path plain = jet_test::copy_into(sample, dir.path(), "plain.mdb");
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(plain);
  set_header_key(bytes, 0x00C30000);
  const path source = dir.path() / "source.mdb";
  jet_test::write_bytes(source, bytes);
  {
    jet::DatabaseFile damaged(source.string());
    EXPECT_EQ(damaged.pages().header().database_key, 0U);
    const jet::CheckReport report = jet::check_integrity(damaged);
    EXPECT_FALSE(report.sound());
    EXPECT_TRUE(report.salvage.losses.empty());
  }
  const path result = dir.path() / "result.mdb";

  jet::DBEngine().CompactDatabase(source.string(), result.string());

  EXPECT_EQ(jet_test::read_bytes(source), bytes);
  jet::DatabaseFile compacted(result.string());
  EXPECT_EQ(compacted.pages().header().database_key, 0U);
  EXPECT_FALSE(compacted.pages().header().database_key_damaged);
  EXPECT_TRUE(jet::check_integrity(compacted).clean());
  if (jet_test::have_tool("mdb-export")) compact_test::expect_same_tables_through_mdbtools(plain, result);

  // Pages 1 and 2 zeroed as well: the pages after them still show the
  // file is in the clear.
  std::fill_n(bytes.begin() + jet::kJet4PageSize, 2 * jet::kJet4PageSize, 0);
  jet_test::write_bytes(source, bytes);
  EXPECT_EQ(jet::DatabaseFile(source.string()).pages().header().database_key, 0U);

  std::vector<std::uint8_t> encrypted = jet_test::read_bytes(plain);
  encrypt(encrypted, 0x5A17C0DE);
  std::fill_n(encrypted.begin() + 2 * jet::kJet4PageSize, jet::kJet4PageSize, 0);
  jet_test::write_bytes(source, encrypted);
  EXPECT_EQ(jet::DatabaseFile(source.string()).pages().header().database_key, 0x5A17C0DEU);
}

}  // namespace
