// A compaction that cannot succeed refuses with a clear error, leaves the
// source as it was and leaves nothing at the destination, temporary files
// included: a damaged source, a destination that exists, a destination
// folder that does not exist or cannot be written, a disk that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>

#include "core/failure.h"
#include "jet/dao/dao.h"
#include "tests/jet/compact_support.h"

namespace {

using compact_test::path;
namespace fs = jet_test::fs;

const char kJet4Sample[] = "jet4/delTestV2000.mdb";

class CompactFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    const path sample = jet_test::corpus_dir() / kJet4Sample;
    if (!fs::exists(sample)) GTEST_SKIP() << "no corpus at " << MERVANE_CORPUS_DIR;
    source_ = jet_test::copy_into(sample, dir_.path(), "source.mdb");
  }

  // Compacts and returns the failure's number (0: no failure).
  int compact_into(const path& destination) {
    try {
      mervane::jet::DBEngine().CompactDatabase(source_.string(), destination.string());
    } catch (const mervane::Failure& f) {
      EXPECT_FALSE(f.description().empty());
      return f.number();
    }
    return 0;
  }

  jet_test::TempDir dir_;
  path source_;
};

TEST_F(CompactFailure, UnreadableCatalogIsRefusedBeforeAnythingIsWritten) {
  std::vector<std::uint8_t> bytes = jet_test::read_bytes(source_);
  // The catalog's definition and every page of its rows: no table can be found.
  const std::size_t pages = bytes.size() / 4096;
  for (std::size_t p = 2; p < pages; ++p) {
    const std::uint8_t* page = bytes.data() + p * 4096;
    const bool catalog_rows = page[0] == 0x01 && page[4] == 2 && page[5] == 0 && page[6] == 0 && page[7] == 0;
    if (p == 2 || catalog_rows) std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(p * 4096),
                                          bytes.begin() + static_cast<std::ptrdiff_t>((p + 1) * 4096), 0);
  }
  jet_test::write_bytes(source_, bytes);
  const path out_dir = dir_.path() / "out";
  fs::create_directory(out_dir);

  EXPECT_EQ(compact_into(out_dir / "result.mdb"), mervane::errnum::kJetCorrupt);
  EXPECT_TRUE(compact_test::files_in(out_dir).empty());
  EXPECT_EQ(jet_test::read_bytes(source_), bytes);
}

TEST_F(CompactFailure, ExistingDestinationIsRefusedAndKept) {
  const path destination = dir_.path() / "result.mdb";
  jet_test::write_bytes(destination, {'k', 'e', 'e', 'p'});
  const std::vector<std::uint8_t> before = jet_test::read_bytes(source_);

  EXPECT_EQ(compact_into(destination), mervane::errnum::kJetExists);
  EXPECT_EQ(jet_test::read_bytes(destination), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(compact_test::files_in(dir_.path()), (std::vector<std::string>{"result.mdb", "source.mdb"}));
  EXPECT_EQ(jet_test::read_bytes(source_), before);
}

TEST_F(CompactFailure, MissingDestinationFolderIsRefused) {
  EXPECT_EQ(compact_into(dir_.path() / "no such folder" / "result.mdb"), mervane::errnum::kPathNotFound);
  EXPECT_EQ(compact_test::files_in(dir_.path()), (std::vector<std::string>{"source.mdb"}));
}

// Mounts a tmpfs over `where` for the test's lifetime (root only).
class TmpfsMount {
 public:
  TmpfsMount(const path& where, const std::string& options) : where_(where) {
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount(where_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  path where_;
  bool mounted_ = false;
};

TEST_F(CompactFailure, UnwritableDestinationFolderIsRefused) {
  const path folder = dir_.path() / "locked";
  fs::create_directory(folder);
  std::unique_ptr<TmpfsMount> mount;
  if (::geteuid() == 0) {
    // Root writes through permission bits; only a read-only mount stops it.
    mount = std::make_unique<TmpfsMount>(folder, "ro,size=1m");
    if (!mount->mounted()) GTEST_SKIP() << "running as root and a read-only tmpfs cannot be mounted here";
  } else {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_EQ(compact_into(folder / "result.mdb"), mervane::errnum::kJetCannotOpen);
  EXPECT_TRUE(compact_test::files_in(folder).empty());
  if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(CompactFailure, FullDiskLeavesNoFileBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system for the full-disk case needs root to mount";
  const path folder = dir_.path() / "small";
  fs::create_directory(folder);
  TmpfsMount mount(folder, "size=64k");  // the source is 132 KiB, its compacted copy 120 KiB
  if (!mount.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  const std::vector<std::uint8_t> before = jet_test::read_bytes(source_);

  EXPECT_EQ(compact_into(folder / "result.mdb"), mervane::errnum::kJetDiskFull);
  EXPECT_TRUE(compact_test::files_in(folder).empty());
  EXPECT_EQ(jet_test::read_bytes(source_), before);
}

}  // namespace
