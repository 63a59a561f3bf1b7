// Damaged and foreign files: each gives a clear error (a Failure with the
// engine's number) or a damage report from the integrity check, and none
// crashes, loops or reads outside the file. The damaged files are copies of
// corpus databases with bytes patched in a temporary folder.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>

#include "core/failure.h"
#include "jet/read/database_file.h"
#include "jet/check/integrity_check.h"
#include "jet/read/page_readers.h"
#include "tests/jet/jet_test_support.h"

namespace {

using namespace mervane;
using namespace mervane::jet;
using namespace jet_test;

// Reads everything a reader can reach; damage may throw Failure, nothing else.
void read_everything(const DatabaseFile& db) {
  // Declared outside the try block: if the catalog cannot be read the list stays empty and the
  // loop below has nothing to do.
  std::vector<CatalogEntry> tables;
  try {
    tables = db.tables(true);
  } catch (const Failure& f) {
    // Another number fails the test here, and an exception of another type is not caught at all
    // and ends the test as a failure.
    EXPECT_EQ(f.number(), errnum::kJetCorrupt) << f.description();
  }
  for (const CatalogEntry& entry : tables) {
    // A try block for each table lets the remaining ones be read when one is damaged.
    try {
      const TableDef t = db.load_table_def(entry.table_page());
      db.for_each_row(t, [&](const RowView& row) {
        // The decoded values are dropped; what counts is that decoding either works or throws the
        // expected Failure. Returning true asks for the next row.
        db.decode_row(t, row.bytes);
        return true;
      });
      for (const RealIndex& index : t.real_indexes)
        db.for_each_index_entry(t, index, [](const IndexEntry&) { return true; });
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), errnum::kJetCorrupt) << f.description();
    }
  }
}

// Finds the first page/offset a patch needs, reading the copy with our reader.
struct Target {
  // Stays 0 when nothing was found, which first_chain_link reports as a failure.
  std::uint32_t page = 0;
  std::size_t offset = 0;  // within the page
};

std::uint32_t first_user_table_page(const DatabaseFile& db, const std::string& name) {
  for (const CatalogEntry& e : db.tables(false))
    if (e.name == name) return e.table_page();
  // The ASSERT macros return without a value and so cannot be used in a function with a result;
  // the failure is recorded and 0 returned.
  ADD_FAILURE() << "no table " << name;
  return 0;
}

// The first link of a long-value chain in table `name` (its LVAL row start).
Target first_chain_link(const DatabaseFile& db, const std::string& name) {
  const TableDef t = db.load_table_def(first_user_table_page(db, name));
  Target target;
  db.for_each_row(t, [&](const RowView& row) {
    const std::vector<Field> fields = crack_row(db.version(), t, row.bytes);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!t.columns[i].long_value() || !fields[i].present) continue;
      // The field begins with a word whose flags tell where the value is kept. Inline and
      // single-page values have no links to follow, so they are passed over.
      const std::uint32_t head = get_u32(fields[i].bytes.data());
      if ((head & (long_value::kInline | long_value::kSinglePage)) != 0) continue;
      // The pointer packs a page number and a row number into one word; the row's slot on that
      // page then gives the offset at which the link starts.
      const std::uint32_t pointer = get_u32(fields[i].bytes.data() + long_value::kPointer);
      const std::vector<std::uint8_t> page = db.pages().read_page(pointer_page(pointer));
      target.page = pointer_page(pointer);
      target.offset = read_row_slots(db.version(), page, target.page).at(pointer_row(pointer)).start;
      // Returning false ends the walk over the rows at the first chain.
      return false;
    }
    return true;
  });
  EXPECT_NE(target.page, 0u) << "table " << name << " has no long-value chain";
  return target;
}

// The leftmost leaf of the first index of table `name`.
std::uint32_t first_leaf(const DatabaseFile& db, const std::string& name) {
  const TableDef t = db.load_table_def(first_user_table_page(db, name));
  std::uint32_t page = t.real_indexes.at(0).first_page;
  // The limit on depth ends the descent even if child pages led back to each other.
  for (int depth = 0; depth < 16; ++depth) {
    const std::vector<std::uint8_t> bytes = db.pages().read_page(page);
    if (bytes[0] == page_type::kIndexLeaf) return page;
    // Taking the first entry at each level leads to the leftmost leaf; at() throws on a page
    // without entries where [] would read past the end.
    page = parse_index_page(db.version(), bytes, page).at(0).child_page;
  }
  ADD_FAILURE() << "no leaf found";
  return 0;
}

std::uint32_t first_data_page(const DatabaseFile& db, const std::string& name) {
  const TableDef t = db.load_table_def(first_user_table_page(db, name));
  // The table's map of owned pages supplies the page number.
  return db.read_usage_map(t.owned_pages).pages.at(0);
}

// Overwrites bytes in place and keeps the file's length. A range past the end is a fatal failure,
// but that only returns from this function, so the test checks HasFatalFailure after the damage is
// done.
void patch(const fs::path& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> all = read_bytes(file);
  ASSERT_LE(offset + bytes.size(), all.size());
  std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(offset));
  write_bytes(file, all);
}

// Names a database key in the header's masked stretch (where the key was
// zero, XOR with the mask's stream leaves `key` there once unmasked) and,
// with `scramble`, turns every later page into noise, as an encryption
// under a password does.
void name_a_key(const fs::path& file, std::uint32_t key, bool scramble) {
  std::vector<std::uint8_t> all = read_bytes(file);
  for (std::size_t i = 0; i < 4; ++i) all[header::kDatabaseKey + i] ^= static_cast<std::uint8_t>(key >> (8 * i));
  if (scramble)
    for (std::size_t i = kJet4PageSize; i < all.size(); ++i) all[i] ^= static_cast<std::uint8_t>(0xA5 + i * 7);
  write_bytes(file, all);
}

std::vector<std::uint8_t> u32_bytes(std::uint32_t v) {
  std::vector<std::uint8_t> b(4);
  put_u32(b.data(), v);
  return b;
}

// One damaged or foreign file and the outcome expected for it. Exactly one of the two outcomes is
// used: a non-zero number means that opening must fail, and zero means that the file opens and the
// check must report the finding.
struct BadInputCase {
  std::string name;
  std::string corpus_file;  // empty: the case builds its file from nothing
  // Gets the path of the working copy, or of a file that does not exist yet when corpus_file is
  // empty.
  std::function<void(const fs::path& file)> damage;
  std::int32_t refused_with;  // non-zero: opening fails with this number
  std::string finding;        // else: the check reports damage mentioning this
};

std::vector<BadInputCase> cases() {
  std::vector<BadInputCase> all = {
      {"EmptyFile", "", [](const fs::path& f) { write_bytes(f, {}); }, errnum::kJetUnrecognised, ""},
      {"TextFileNamedMdb", "",
       [](const fs::path& f) {
         const std::string text = "Name,Price\nApple,1.20\n" + std::string(5000, 'x');
         write_bytes(f, std::vector<std::uint8_t>(text.begin(), text.end()));
       },
       errnum::kJetUnrecognised, ""},
      // Zeros where the header and the catalog would be: nothing shows a Jet file.
      {"ZeroedFileNamedMdb", "", [](const fs::path& f) { write_bytes(f, std::vector<std::uint8_t>(4 * kJet4PageSize, 0)); },
       errnum::kJetUnrecognised, ""},
      {"FolderNamedMdb", "", [](const fs::path& f) { fs::create_directory(f); }, errnum::kJetCannotOpen, ""},
      {"HeaderOfAnotherFormat", "jet4/testV2000.mdb", [](const fs::path& f) { patch(f, header::kVersion, {0x05}); },
       errnum::kJetUnrecognised, ""},
      // ACE names versions 2 to 6; its catalog page reads as a Jet 4
      // one, and the sound header of another version must not be taken for
      // a destroyed one.
      {"AceHeaderOfAnUnknownVersion", "jet4/testV2000.mdb",
       [](const fs::path& f) {
         patch(f, header::kEngineName, {'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', ' ', 'A', 'C', 'E', ' ', 'D', 'B'});
         patch(f, header::kVersion, {0x07});
       },
       errnum::kJetUnrecognised, ""},
      // An ACE file encrypted under a password is refused with the number
      // of a missing password; a garbled key over plain pages is damage.
      {"AceEncryptedUnderAPassword", "ace/testV2010.accdb",
       [](const fs::path& f) { name_a_key(f, 0xA0BE38A3, true); }, errnum::kJetBadPassword, ""},
      {"AceKeyGarbledOverPlainPages", "ace/testV2010.accdb",
       [](const fs::path& f) { name_a_key(f, 0xA0BE38A3, false); }, 0, "database key"},
      {"TruncatedFile", "jet3/testV1997.mdb",
       [](const fs::path& f) {
         std::vector<std::uint8_t> bytes = read_bytes(f);
         bytes.resize(bytes.size() / 2 + 100);  // ends inside a page
         write_bytes(f, bytes);
       },
       0, "the file ends inside page"},
      {"ZeroedCatalogPage", "jet4/testV2000.mdb",
       [](const fs::path& f) { patch(f, 2 * kJet4PageSize, std::vector<std::uint8_t>(kJet4PageSize, 0)); }, 0,
       "the catalog's definition (page 2) cannot be read"},
      {"LongValueChainLeavesTheFile", "jet3/test2V1997.mdb",
       [](const fs::path& f) {
         Target link;
         {
           DatabaseFile db(f.string());
           link = first_chain_link(db, "MSP_PROJECTS");
         }
         patch(f, std::uint64_t{link.page} * kJet3PageSize + link.offset, u32_bytes(make_pointer(0x7FFFFF, 0)));
       },
       0, "holds a long value that cannot be read"},
      {"LongValueChainLoops", "jet3/test2V1997.mdb",
       [](const fs::path& f) {
         Target link;
         {
           DatabaseFile db(f.string());
           link = first_chain_link(db, "MSP_PROJECTS");
           const std::vector<std::uint8_t> page = db.pages().read_page(link.page);
           const std::vector<RowSlot> slots = read_row_slots(db.version(), page, link.page);
           std::uint8_t row = 0;
           for (std::uint8_t i = 0; i < slots.size(); ++i)
             if (slots[i].start == link.offset) row = i;
           patch(f, std::uint64_t{link.page} * kJet3PageSize + link.offset, u32_bytes(make_pointer(link.page, row)));
         }
       },
       0, "loops back on itself"},
      {"IndexLeafLinksToItself", "jet4/bigIndexTestV2000.mdb",
       [](const fs::path& f) {
         std::uint32_t leaf;
         {
           DatabaseFile db(f.string());
           leaf = first_leaf(db, "Table1");
         }
         patch(f, std::uint64_t{leaf} * kJet4PageSize + index_page::kJet4.next_page, u32_bytes(leaf));
       },
       0, "loops back on itself"},
      {"RandomBytesInDataPage", "jet4/compIndexTestV2000.mdb",
       [](const fs::path& f) {
         std::uint32_t page;
         {
           DatabaseFile db(f.string());
           page = first_data_page(db, "Table1");
         }
         std::mt19937 random(20240601);
         std::vector<std::uint8_t> noise(kJet4PageSize - data_page::kRowCountJet4);
         for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
         patch(f, std::uint64_t{page} * kJet4PageSize + data_page::kRowCountJet4, noise);
       },
       0, "Table1"},
  };
#ifndef _WIN32
  // A pipe named like a database: refused at once, never waited on.
  all.push_back({"PipeNamedMdb", "", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                 errnum::kJetCannotOpen, ""});
#endif
  return all;
}

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GivesAClearErrorOrADamageReportAndNeverCrashes) {
  const BadInputCase& c = GetParam();
  TempDir dir;
  fs::path file = dir.path() / "damaged.mdb";
  if (!c.corpus_file.empty()) {
    // Cases that build their own file do not need the corpus and still run without it.
    if (!fs::exists(corpus_dir() / c.corpus_file)) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
    file = copy_into(corpus_dir() / c.corpus_file, dir.path(), "damaged.mdb");
  }
  c.damage(file);
  // A fatal failure inside the damage function returns only from there; without this check the
  // test would go on with a file that was not damaged as planned.
  if (HasFatalFailure()) return;
  if (c.refused_with != 0) {
    try {
      DatabaseFile db(file.string());
      // FAIL records the failure and returns, so the handler below does not see it.
      FAIL() << "a foreign file was accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), c.refused_with);
      EXPECT_FALSE(f.description().empty());
    }
    return;
  }
  // Outside any try block, because these files must open: their damage is for the integrity check
  // to report, and a Failure here fails the test.
  DatabaseFile db(file.string());
  const CheckReport report = check_integrity(db);
  EXPECT_FALSE(report.sound());
  bool mentioned = false;
  // The expected text may be part of the message or the name of the table, as with "Table1". Only
  // findings of damage count, so a milder one with the same text is not enough.
  for (const Finding& f : report.findings)
    if (f.severity == Severity::Damage && (f.message.find(c.finding) != std::string::npos || f.table == c.finding))
      mentioned = true;
  EXPECT_TRUE(mentioned) << "no damage finding mentions '" << c.finding << "'";
  // The readers go over the same damage without the help of the check and may only throw the
  // corruption number.
  read_everything(db);
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<BadInputCase>& param_info) { return param_info.param.name; });

// Every single-page corruption of one real file: no crash, no hang, and
// only Failures with the damage number escape a reader.
TEST(BadInputSweep, JunkInAnyOnePageOfAJet3FileIsFoundOrHarmless) {
  const fs::path source = corpus_dir() / "jet3/testV1997.mdb";
  if (!fs::exists(source)) GTEST_SKIP() << "the corpus (../shared/corpus) is absent";
  TempDir dir;
  const std::vector<std::uint8_t> original = read_bytes(source);
  // Taken from the undamaged file, as this is the list of pages whose content does not matter.
  const std::vector<std::uint32_t> unused = check_integrity(DatabaseFile(source.string())).reclaimable_pages;
  const std::size_t pages = original.size() / kJet3PageSize;
  // Page 0 is left out because it holds the header, and the database has to open in each pass.
  for (std::size_t p = 1; p < pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    // A fresh copy for each pass keeps the junk to one page at a time; the file on disk is
    // overwritten under the same name.
    std::vector<std::uint8_t> bytes = original;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(p * kJet3PageSize),
              bytes.begin() + static_cast<std::ptrdiff_t>((p + 1) * kJet3PageSize), 0xA5);
    const fs::path file = dir.path() / "page.mdb";
    write_bytes(file, bytes);
    DatabaseFile db(file.string());
    const CheckReport report = check_integrity(db);
    const bool page_in_use = std::find(unused.begin(), unused.end(), p) == unused.end();
    // Works in both directions: junk in a page that is in use must be reported, and junk in a
    // reclaimable page must not be.
    EXPECT_EQ(report.sound(), !page_in_use);
    read_everything(db);
  }
}

}  // namespace
