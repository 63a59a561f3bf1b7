// Encrypted ACE databases: two that Access encrypted (RC4 through
// CryptoAPI, agile AES) and copies of a builder database encrypted here
// (RC4 through CryptoAPI, standard AES) open with their password, are
// refused without it or with a wrong one before anything is written, and
// compact into files encrypted the same way, which mdb-reader reads with
// the same password to the same rows (it reads no standard AES: there our
// own reader compares them with the plain original).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/failure.h"
#include "jet/check/integrity_check.h"
#include "jet/crypto/libcrypto_cryptography.h"
#include "jet/dao/dao.h"
#include "jet/format/database_password.h"
#include "jet/query/value_text.h"
#include "jet/read/database_file.h"
#include "sampledb/database_builder.h"
#include "sampledb/encrypted_copy.h"
#include "sampledb/sample_description.h"
#include "tests/jet/compact_support.h"

namespace {

namespace jet = mervane::jet;
using compact_test::path;

const path kFixtures = path(MERVANE_ENCRYPTED_FIXTURES);

class Encryption : public testing::Test {
 protected:
  static void SetUpTestSuite() { jet::install_cryptography(jet::libcrypto_cryptography()); }
  static void TearDownTestSuite() { jet::install_cryptography(nullptr); }

  static jet::PasswordSource password(const std::string& text) {
    return {[text](const std::string&) { return std::optional<jet::Secret>(jet::Secret(std::string(text))); }, ""};
  }
  path password_file(const std::string& text) {
    const path file = dir_.path() / "password";
    jet_test::write_bytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    return file;
  }
  jet_test::TempDir dir_;
};

// Every table's rows as our reader decodes them, sorted.
std::map<std::string, std::vector<std::string>> our_tables(const path& db) {
  const jet::DatabaseFile file(db.string());
  std::map<std::string, std::vector<std::string>> out;
  for (const jet::CatalogEntry& entry : file.tables(true)) {
    const jet::TableDef table = file.load_table_def(entry.table_page());
    std::vector<std::string>& rows = out[entry.name];
    file.for_each_row(table, [&](const jet::RowView& row) {
      std::string text;
      for (const jet::Value& value : file.decode_row(table, row.bytes)) text += jet::value_to_text(value) + "|";
      rows.push_back(text);
      return true;
    });
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

struct AccessFile {
  const char* name;
  const char* kind;  // in the codec's description
};

class AccessEncrypted : public Encryption, public testing::WithParamInterface<AccessFile> {};

TEST_P(AccessEncrypted, OpensWithItsPasswordAndCompactsIntoTheSameEncryption) {
  const path source = jet_test::copy_into(kFixtures / GetParam().name, dir_.path(), "source.accdb");
  const path result = dir_.path() / "result.accdb";
  {
    const jet::PasswordScope scope(password("password"));
    const jet::DatabaseFile db(source.string());
    ASSERT_TRUE(db.pages().codec());
    EXPECT_NE(db.pages().codec()->description().find(GetParam().kind), std::string::npos)
        << db.pages().codec()->description();
    EXPECT_EQ(db.load_table("Table1").name, "Table1");
    EXPECT_TRUE(jet::check_integrity(db).sound());
    jet::DBEngine().CompactDatabase(source.string(), result.string());
  }
  // The header, its database key and its description of the encryption
  // (salt and verifier) come through as they were, so the same password
  // opens the copy; the pages after it are not stored in the clear.
  const std::vector<std::uint8_t> before = jet_test::read_bytes(source), after = jet_test::read_bytes(result);
  ASSERT_GT(after.size(), 3 * jet::kJet4PageSize);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + jet::kJet4PageSize, after.begin()));
  EXPECT_NE(after[2 * jet::kJet4PageSize], jet::page_type::kTableDef);
  if (!compact_test::have_mdb_reader()) GTEST_SKIP() << "mdb-reader is not installed (scripts/setup.sh)";
  int status = -1;
  const std::string theirs = compact_test::mdb_reader_dump(result, &status, password_file("password"));
  EXPECT_EQ(status, 0) << theirs;
  EXPECT_EQ(theirs, compact_test::mdb_reader_dump(source, nullptr, password_file("password")));
  EXPECT_NE(theirs.find("\"Table1\":[{"), std::string::npos) << theirs;
  compact_test::mdb_reader_dump(result, &status);
  EXPECT_NE(status, 0) << "mdb-reader read the copy without its password";
}

INSTANTIATE_TEST_SUITE_P(Access, AccessEncrypted,
                         testing::Values(AccessFile{"access-rc4-cryptoapi.accdb", "RC4 through CryptoAPI, 128-bit"},
                                         AccessFile{"access-agile.accdb", "agile encryption (AES-256, SHA512)"}),
                         [](const testing::TestParamInfo<AccessFile>& file) {
                           return std::string(file.param.name[7] == 'r' ? "Rc4CryptoApi" : "Agile");
                         });

// Without its password, or with another, an encrypted database is refused
// with 3031 by the open, the check and the compaction alike, and nothing
// is written. A password is taken whole: one with a line end is another.
TEST_F(Encryption, IsRefusedWithoutItsPasswordAndNothingIsWritten) {
  struct Case {
    const char* what;
    std::optional<std::string> given;
    const char* says;
  };
  const Case cases[] = {{"none given", std::nullopt, "no password was given. Type it."},
                        {"a wrong one", "Password", "not its password"},
                        {"with a line end", "password\n", "not its password"},
                        {"empty", "", "not its password"}};
  for (const char* name : {"access-rc4-cryptoapi.accdb", "access-agile.accdb"}) {
    const path source = jet_test::copy_into(kFixtures / name, dir_.path(), name);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.what);
      const jet::PasswordScope scope(
          {[&](const std::string&) {
             return c.given ? std::optional<jet::Secret>(jet::Secret(std::string(*c.given))) : std::nullopt;
           },
           "Type it."});
      try {
        jet::DBEngine().CompactDatabase(source.string(), (dir_.path() / "out.accdb").string());
        ADD_FAILURE() << "compacted";
      } catch (const mervane::Failure& f) {
        EXPECT_EQ(f.number(), mervane::errnum::kJetBadPassword);
        EXPECT_NE(f.description().find(c.says), std::string::npos) << f.description();
        EXPECT_NE(f.description().find("Nothing was changed."), std::string::npos) << f.description();
      }
      EXPECT_EQ(compact_test::files_in(dir_.path()).size(), 1u);
    }
    jet_test::fs::remove(source);
  }
}

// A description asking for more hashing rounds than the format allows
// (ten million) is refused before any hashing, rather than holding the
// open for as long as the count says.
TEST_F(Encryption, ASpinCountBeyondTheFormatsLimitIsRefused) {
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(kFixtures / "access-agile.accdb");
  const auto replace = [&bytes](const std::string& from, const std::string& to) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end()) << from;
    const auto offset = at - bytes.begin();
    bytes.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
    bytes.insert(bytes.begin() + offset, to.begin(), to.end());
  };
  // The description keeps its length: the count's two more digits take the
  // place of the line end after the XML declaration.
  replace("?>\r\n<encryption", "?><encryption");
  replace("spinCount=\"100000\"", "spinCount=\"10000001\"");
  const path source = dir_.path() / "many-rounds.accdb";
  jet_test::write_bytes(source, bytes);
  const jet::PasswordScope scope(password("password"));
  try {
    jet::DatabaseFile db(source.string());
    ADD_FAILURE() << "opened";
  } catch (const mervane::Failure& f) {
    EXPECT_EQ(f.number(), mervane::errnum::kJetBadPassword);
    EXPECT_NE(f.description().find("odd spin count"), std::string::npos) << f.description();
  }
}

// The program without a cryptography library refuses as clearly.
TEST_F(Encryption, ABuildWithoutCryptographySaysSo) {
  jet::install_cryptography(nullptr);
  const jet::PasswordScope scope(password("password"));
  try {
    jet::DatabaseFile((kFixtures / "access-agile.accdb").string());
    ADD_FAILURE() << "opened";
  } catch (const mervane::Failure& f) {
    EXPECT_EQ(f.number(), mervane::errnum::kJetBadPassword);
    EXPECT_NE(f.description().find("libcrypto"), std::string::npos) << f.description();
  }
  jet::install_cryptography(jet::libcrypto_cryptography());
}

// A program installs a way to make its cryptography rather than the thing
// itself: plain files never call it; the first encrypted one does, once.
// A loader that fails is not tried again, and every encrypted file is then
// refused with its reason.
int loads = 0;
std::shared_ptr<const jet::Cryptography> counted_libcrypto() {
  ++loads;
  return jet::libcrypto_cryptography();
}
std::shared_ptr<const jet::Cryptography> missing_library() {
  ++loads;
  throw std::runtime_error("libcrypto: libcrypto.so.3 could not be loaded (no such file)");
}

TEST_F(Encryption, IsLoadedWhenTheFirstEncryptedFileIsOpened) {
  const path plain = dir_.path() / "plain.accdb";
  jet::sampledb::build_database(jet::sampledb::sample_spec(jet::JetVersion::Jet4, 64 * 1024, 7, false, 3),
                                plain.string());
  const path encrypted = kFixtures / "access-agile.accdb";
  const jet::PasswordScope scope(password("password"));
  loads = 0;
  jet::install_cryptography_loader(counted_libcrypto);
  our_tables(plain);
  EXPECT_EQ(loads, 0);
  EXPECT_FALSE(our_tables(encrypted).empty());
  our_tables(encrypted);
  EXPECT_EQ(loads, 1);

  loads = 0;
  jet::install_cryptography_loader(missing_library);
  our_tables(plain);
  for (int open = 0; open < 2; ++open) {
    try {
      jet::DatabaseFile{encrypted.string()};
      ADD_FAILURE() << "opened";
    } catch (const mervane::Failure& f) {
      EXPECT_EQ(f.number(), mervane::errnum::kJetBadPassword);
      EXPECT_NE(f.description().find("could not be loaded (libcrypto: libcrypto.so.3 could not be loaded (no such "
                                     "file))"),
                std::string::npos)
          << f.description();
    }
  }
  EXPECT_EQ(loads, 1);
  jet::install_cryptography(jet::libcrypto_cryptography());
}

// A builder database (Access 2010, long values across pages, bloat)
// encrypted here the two standard ways reads as its plain original does,
// compacts into the same encryption, and the copy still reads so.
class OwnEncrypted : public Encryption, public testing::WithParamInterface<jet::OfficeEncryptionKind> {};

TEST_P(OwnEncrypted, ReadsAndCompactsLikeItsPlainOriginal) {
  const path plain = dir_.path() / "plain.accdb";
  jet::sampledb::build_database(jet::sampledb::sample_spec(jet::JetVersion::Jet4, 400 * 1024, 7, true, 3),
                                plain.string());
  const path encrypted = dir_.path() / "encrypted.accdb";
  const std::string secret = "Gr\xC3\xBCn \xF0\x9F\x94\x91 7";  // beyond ASCII and the BMP
  jet::sampledb::write_encrypted_copy(plain.string(), encrypted.string(), GetParam(), secret,
                                      *jet::installed_cryptography());
  const path result = dir_.path() / "result.accdb";
  std::map<std::string, std::vector<std::string>> read, compacted;
  {
    const jet::PasswordScope scope(password(secret));
    read = our_tables(encrypted);
    jet::DBEngine().CompactDatabase(encrypted.string(), result.string());
    compacted = our_tables(result);
    const jet::DatabaseFile copy(result.string());
    EXPECT_TRUE(jet::check_integrity(copy).sound());
  }
  EXPECT_EQ(read, our_tables(plain));
  // The compaction drops the bloat's system rows as it does in the clear.
  jet::DBEngine().CompactDatabase(plain.string(), (dir_.path() / "plain-result.accdb").string());
  EXPECT_EQ(compacted, our_tables(dir_.path() / "plain-result.accdb"));
  const std::vector<std::uint8_t> before = jet_test::read_bytes(encrypted), after = jet_test::read_bytes(result);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + jet::kJet4PageSize, after.begin()));
  {
    const jet::PasswordScope wrong(password(secret + " "));
    EXPECT_THROW(jet::DatabaseFile{result.string()}, mervane::Failure);
  }
  if (GetParam() != jet::OfficeEncryptionKind::Rc4CryptoApi || !compact_test::have_mdb_reader()) return;
  const path file = password_file(secret);
  int status = -1;
  const std::string theirs = compact_test::mdb_reader_dump(result, &status, file);
  EXPECT_EQ(status, 0) << theirs;
  EXPECT_EQ(theirs, compact_test::mdb_reader_dump(dir_.path() / "plain-result.accdb", nullptr));
  EXPECT_EQ(compact_test::mdb_reader_dump(encrypted, nullptr, file), compact_test::mdb_reader_dump(plain, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Standard, OwnEncrypted,
                         testing::Values(jet::OfficeEncryptionKind::Rc4CryptoApi, jet::OfficeEncryptionKind::StandardAes),
                         [](const testing::TestParamInfo<jet::OfficeEncryptionKind>& kind) {
                           return std::string(kind.param == jet::OfficeEncryptionKind::Rc4CryptoApi ? "Rc4CryptoApi"
                                                                                                     : "Aes128");
                         });

}  // namespace
