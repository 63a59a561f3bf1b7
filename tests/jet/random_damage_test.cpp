// Damage no one planned: copies of every corpus database with bytes
// overwritten at random places (single bytes here and there, a run of
// bytes, a whole page zeroed or filled with noise, the file cut short).
// What the damage hits is not known, so the oracle is the repair's promise
// itself: the copy is repaired, never refused; the source is only read; the
// result is clean by our check, read by mdbtools table by table, and a
// fixpoint of compaction. The damage is drawn from a fixed seed, so every
// run and every platform sees the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "jet/check/integrity_check.h"
#include "jet/dao/dao.h"
#include "tests/jet/compact_support.h"

namespace {

using namespace mervane::jet;
namespace fs = jet_test::fs;

enum class Spoil { Bytes, Run, ZeroPage, NoisePage, CutShort };

struct RandomDamageCase {
  std::string database;
  Spoil spoil;
  std::uint32_t seed;
};

std::string spoil_name(Spoil s) {
  switch (s) {
    case Spoil::Bytes: return "Bytes";
    case Spoil::Run: return "Run";
    case Spoil::ZeroPage: return "ZeroPage";
    case Spoil::NoisePage: return "NoisePage";
    case Spoil::CutShort: return "CutShort";
  }
  return "?";
}

// Spoils everything but the header page, which says what the file is.
void spoil(std::vector<std::uint8_t>& bytes, Spoil how, std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::size_t page_size = bytes[0x14] == 0 ? 2048 : 4096;
  const std::size_t pages = bytes.size() / page_size;
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto some_page = [&] { return 1 + below(pages - 1); };
  switch (how) {
    case Spoil::Bytes:
      for (std::size_t n = 1 + below(40); n > 0; --n)
        bytes[some_page() * page_size + below(page_size)] = static_cast<std::uint8_t>(random());
      break;
    case Spoil::Run: {
      const std::size_t at = some_page() * page_size + below(page_size - 64);
      const bool zeros = random() % 2 == 0;
      for (std::size_t i = 0, n = 2 + below(63); i < n; ++i) bytes[at + i] = zeros ? 0 : static_cast<std::uint8_t>(random());
      break;
    }
    case Spoil::ZeroPage:
    case Spoil::NoisePage: {
      const std::size_t at = some_page() * page_size;
      for (std::size_t i = 0; i < page_size; ++i)
        bytes[at + i] = how == Spoil::ZeroPage ? 0 : static_cast<std::uint8_t>(random());
      break;
    }
    case Spoil::CutShort:
      bytes.resize((3 + below(pages - 3)) * page_size + (random() % 2 == 0 ? 0 : 100));
      break;
  }
}

class RandomDamage : public testing::TestWithParam<RandomDamageCase> {};

TEST_P(RandomDamage, CopyIsRepairedIntoACleanReadableFixpoint) {
  const RandomDamageCase& c = GetParam();
  jet_test::TempDir dir;
  const fs::path source = dir.path() / "source.mdb";
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(c.database);
  spoil(bytes, c.spoil, c.seed);
  jet_test::write_bytes(source, bytes);
  if (const char* keep = std::getenv("MERVANE_KEEP_DAMAGED"))  // a folder to keep each damaged copy in
    jet_test::write_bytes(fs::path(keep) / (fs::path(c.database).filename().string() + "." + std::to_string(c.seed)), bytes);

  const fs::path result = dir.path() / "result.mdb";
  ASSERT_NO_THROW(DBEngine().CompactDatabase(source.string(), result.string())) << "the damaged copy was refused";
  EXPECT_EQ(jet_test::read_bytes(source), bytes) << "the damaged source was changed";

  for (const Finding& f : check_integrity(DatabaseFile(result.string())).findings)
    ADD_FAILURE() << "the result is not clean: " << f.table << ": " << f.message;
  if (jet_test::have_tool("mdb-export")) {
    for (const std::string& table : compact_test::mdb_tables(result)) {
      int status = 0;
      // mdbtools can loop for ever on a file it misreads: a minute is plenty.
      jet_test::run("timeout 60 mdb-export " + jet_test::shell_quote(result.string()) + " " + jet_test::shell_quote(table) +
                        " >/dev/null 2>&1",
                    &status);
      EXPECT_EQ(status, 0) << "mdb-export cannot read " << table;
    }
  }
  const fs::path again = dir.path() / "again.mdb";
  DBEngine().CompactDatabase(result.string(), again.string());
  EXPECT_EQ(jet_test::read_bytes(again), jet_test::read_bytes(result)) << "a second compaction changed the result";
}

std::vector<RandomDamageCase> cases() {
  std::vector<RandomDamageCase> all;
  // A longer sweep by hand: MERVANE_DAMAGE_SEED=1000 draws other damage.
  const char* first = std::getenv("MERVANE_DAMAGE_SEED");
  std::uint32_t seed = first != nullptr ? static_cast<std::uint32_t>(std::strtoul(first, nullptr, 10)) : 1;
  // The Jet files first, so that their cases keep their seeds; the ACE
  // files, alike in structure, draw once per kind of damage.
  std::vector<std::string> jet, ace;
  for (const std::string& db : jet_test::corpus_files(true))
    (fs::path(db).extension() == ".accdb" ? ace : jet).push_back(db);
  for (const auto& [files, draws] : {std::pair{jet, 2}, std::pair{ace, 1}})
    for (const std::string& db : files)
      for (Spoil s : {Spoil::Bytes, Spoil::Run, Spoil::ZeroPage, Spoil::NoisePage, Spoil::CutShort})
        for (int n = 0; n < draws; ++n) all.push_back({db, s, seed++});
  return all;
}

std::string case_name(const testing::TestParamInfo<RandomDamageCase>& info) {
  std::string name = fs::path(info.param.database).stem().string().substr(0, 24) + "_" +
                     spoil_name(info.param.spoil) + "_" + std::to_string(info.param.seed);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RandomDamage, testing::ValuesIn(cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RandomDamage);

}  // namespace
