// Faults of the disk, swept over every call a compaction and a check make,
// as SQLite's I/O-error tests do: for each kind of call (read, write,
// flush, rename, link) and every N up to the number of such calls a clean
// run makes, the Nth call fails (once, or from N on; an errno, a short
// transfer, an early end of file). Whatever fails, the source keeps its
// bytes; a compaction either finishes with exactly what a clean run
// reports (a fault that cleared must not be taken for damage) or throws
// IoFailure and leaves nothing behind; a check either finds what a clean
// one finds or throws IoFailure, never a finding of its own.
#include <gtest/gtest.h>

#include <map>

#include "core/failure.h"
#include "core/fault_injection.h"
#include "jet/check/integrity_check.h"
#include "jet/compact/compact_database.h"
#include "jet/read/database_file.h"
#include "tests/jet/compact_support.h"
#include "tests/jet/damage_maker.h"

namespace {

using mervane::IoFailure;
using mervane::faults::Call;
using mervane::faults::Effect;
using mervane::faults::FaultScope;
using mervane::faults::Plan;
using mervane::jet::CheckReport;
using mervane::jet::CompactionReport;
namespace fs = jet_test::fs;

struct Sample {
  const char* name;
  const char* corpus_file;
  bool damaged;
};
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

const Sample kSamples[] = {
    {"Jet3Sound", "jet3/testV1997.mdb", false},
    {"Jet3Damaged", "jet3/testV1997.mdb", true},
    {"Jet4Sound", "jet4/delTestV2000.mdb", false},
    {"Jet4Damaged", "jet4/delTestV2000.mdb", true},
};

// The faults of one kind of call, applied at each N.
struct FaultKind {
  Call call;
  Effect effect;
  int error;
  bool from_nth_on;
  std::string label() const {
    const char* effect_name = effect == Effect::Error ? "error" : effect == Effect::ShortTransfer ? "short" : "early-end";
    return std::string(mervane::faults::call_name(call)) + "/" + effect_name + "/" + std::strerror(error) +
           (from_nth_on ? "/from-N-on" : "/once");
  }
};

const FaultKind kFaults[] = {
    {Call::Read, Effect::Error, EIO, false},       {Call::Read, Effect::Error, EIO, true},
    {Call::Read, Effect::EarlyEnd, EIO, true},     {Call::Read, Effect::ShortTransfer, EIO, true},
    {Call::Write, Effect::Error, ENOSPC, false},   {Call::Write, Effect::ShortTransfer, EIO, false},
    {Call::Flush, Effect::Error, EIO, false},      {Call::Rename, Effect::Error, EIO, false},
    {Call::Link, Effect::Error, EIO, false},
};

std::vector<std::string> descriptions(const std::vector<mervane::jet::Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.message);
  return out;
}

class FaultSweep : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    const fs::path sample = jet_test::corpus_dir() / GetParam().corpus_file;
    if (!fs::exists(sample)) GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR;
    fs::create_directory(dir_.path() / "in");
    fs::create_directory(dir_.path() / "out");
    source_ = jet_test::copy_into(sample, dir_.path() / "in", "source.mdb");
    if (GetParam().damaged) {
      ASSERT_TRUE(damage::all().front().apply(source_).applied);
    }
    original_ = jet_test::read_bytes(source_);
  }

  fs::path destination() const { return dir_.path() / "out" / "result.mdb"; }

  // The clean run: its report, and how many calls of each kind it made.
  CompactionReport clean_compaction(std::map<Call, std::uint64_t>& calls) {
    CompactionReport report;
    {
      FaultScope counting;
      report = mervane::jet::compact_database(source_.string(), destination().string());
      for (const FaultKind& kind : kFaults) calls[kind.call] = FaultScope::count(kind.call);
    }
    fs::remove(destination());
    return report;
  }

  jet_test::TempDir dir_;
  fs::path source_;
  std::vector<std::uint8_t> original_;
};

TEST_P(FaultSweep, CompactionFinishesWholeOrFailsAsAFaultLeavingNothing) {
  std::map<Call, std::uint64_t> calls;
  const CompactionReport clean = clean_compaction(calls);
  EXPECT_EQ(clean.lost_anything(), GetParam().damaged);
  ASSERT_GT(calls[Call::Read], 0u);
  ASSERT_GT(calls[Call::Write], 0u);
  int failed = 0, finished = 0;
  for (const FaultKind& kind : kFaults) {
    for (std::uint64_t n = 1; n <= calls[kind.call]; ++n) {
      SCOPED_TRACE(kind.label() + " at call " + std::to_string(n));
      try {
        FaultScope fault({Plan{kind.call, n, kind.from_nth_on, kind.effect, kind.error}});
        const CompactionReport report = mervane::jet::compact_database(source_.string(), destination().string());
        ++finished;
        EXPECT_EQ(report.losses, clean.losses) << "a fault that cleared was taken for damage";
        EXPECT_EQ(descriptions(report.findings), descriptions(clean.findings));
        EXPECT_TRUE(fs::exists(destination()));
        fs::remove(destination());
      } catch (const IoFailure& f) {
        ++failed;
        EXPECT_TRUE(f.number() == mervane::errnum::kJetDiskOrNetwork || f.number() == mervane::errnum::kJetDiskFull)
            << f.number();
        EXPECT_NE(f.description().find(kind.error == ENOSPC ? "full" : "Disk or network error"), std::string::npos)
            << f.description();
      } catch (const mervane::Failure& f) {
        ADD_FAILURE() << "a fault reported as another failure: " << f.number() << " " << f.description();
      }
      EXPECT_TRUE(compact_test::files_in(dir_.path() / "out").empty());
      ASSERT_EQ(jet_test::read_bytes(source_), original_);
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(finished, 0);  // a single read fault clears on its retry
}

TEST_P(FaultSweep, CheckFindsWhatACleanOneFindsOrFailsAsAFault) {
  std::vector<std::string> clean;
  std::uint64_t reads = 0;
  {
    FaultScope counting;
    const mervane::jet::DatabaseFile db(source_.string());
    clean = descriptions(mervane::jet::check_integrity(db).findings);
    reads = FaultScope::count(Call::Read);
  }
  ASSERT_GT(reads, 0u);
  for (const bool from_nth_on : {false, true}) {
    for (std::uint64_t n = 1; n <= reads; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + (from_nth_on ? " from N on" : " once"));
      try {
        FaultScope fault({Plan{Call::Read, n, from_nth_on, Effect::Error, EIO}});
        const mervane::jet::DatabaseFile db(source_.string());
        EXPECT_EQ(descriptions(mervane::jet::check_integrity(db).findings), clean);
      } catch (const IoFailure& f) {
        EXPECT_EQ(f.number(), mervane::errnum::kJetDiskOrNetwork);
        EXPECT_TRUE(from_nth_on) << "a single failed read is retried: " << f.description();
      }
    }
  }
  EXPECT_EQ(jet_test::read_bytes(source_), original_);
}

INSTANTIATE_TEST_SUITE_P(Samples, FaultSweep, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& sample) { return std::string(sample.param.name); });

}  // namespace
