// Output file: see output_file.h. The final rename refuses an existing
// destination instead of replacing it (os::rename_no_replace).

#include "jet/write/output_file.h"

#include <filesystem>
#include <random>

#include "core/contract.h"
#include "core/failure.h"
#include "jet/format/rc4.h"
#include "jet/os/utf8_path.h"

namespace mervane::jet {

namespace {

std::string folder_of(const std::string& path) {
  std::filesystem::path parent = os::path_from_utf8(path).parent_path();
  return parent.empty() ? std::string(".") : os::utf8_from_path(parent);
}

}  // namespace

void OutputFile::check_destination(const std::string& destination) {
  if (os::name_taken(destination)) {
    throw Failure(errnum::kJetExists, "The compacted database \"" + destination +
                                          "\" already exists. Remove it or choose another name, then compact again.");
  }
  std::string folder = folder_of(destination);
  std::error_code ec;
  if (os::path_kind(folder, ec) != os::PathKind::Directory) {
    throw Failure(errnum::kPathNotFound, "The folder \"" + folder +
                                             "\" for the compacted database does not exist. Choose an existing folder.");
  }
}

OutputFile::OutputFile(const std::string& destination, std::uint32_t page_size, std::uint32_t database_key,
                       unsigned mode)
    : destination_(destination), page_size_(page_size), database_key_(database_key) {
  check_destination(destination);
  std::random_device seed;
  std::mt19937 random(seed());
  std::error_code ec = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 100 && ec == std::errc::file_exists; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temporary_ = destination + suffix;
    file_ = os::File::create_new(temporary_, mode, ec);
  }
  if (ec) {
    temporary_.clear();  // nothing of ours to remove
    fail("cannot be created", ec);
  }
}

OutputFile::~OutputFile() {
  std::error_code ignored;
  file_.close(ignored);
  if (!committed_ && !temporary_.empty()) os::remove_file(temporary_, ignored);
}

void OutputFile::fail(const std::string& what, std::error_code error) const {
  if (error == std::errc::no_space_on_device || error == std::errc::file_too_large
#ifdef EDQUOT
      || error.value() == EDQUOT
#endif
  ) {
    throw Failure(errnum::kJetDiskFull, "The disk is full: the compacted database \"" + destination_ +
                                            "\" could not be written (" + error.message() +
                                            "). Free some space and compact again.");
  }
  throw Failure(errnum::kJetCannotOpen, "The compacted database \"" + destination_ + "\" " + what + " (" +
                                            error.message() + "). Check the folder's permissions.");
}

namespace {
// Up to this many bytes of consecutive pages are written in one call.
constexpr std::size_t kHeldRunBytes = std::size_t{1} << 20;
// Every this many bytes, disk writeback of what was written is started.
constexpr std::size_t kWritebackBytes = std::size_t{8} << 20;
}  // namespace

void OutputFile::write_page(std::uint32_t number, std::span<const std::uint8_t> page) {
  MERVANE_REQUIRE(page.size() == page_size_ && !written(number), "each page is written once, whole");
  if (page.size() != page_size_ || written(number)) {
    throw Failure(errnum::kInternalError, "Internal error: page " + std::to_string(number) +
                                              " of the compacted database was written twice or with a wrong size.");
  }
  const std::uint64_t held_pages = held_.size() / page_size_;
  if (!held_.empty() && (held_first_ + held_pages != number || held_.size() + page_size_ > kHeldRunBytes)) {
    write_held_run();
  }
  if (held_.empty()) held_first_ = number;
  const std::size_t at = held_.size();
  held_.insert(held_.end(), page.begin(), page.end());
  if (database_key_ != 0 && number != 0) {
    std::uint8_t key[4];
    put_u32(key, database_key_ ^ number);
    rc4_apply(key, sizeof key, held_.data() + at, page_size_);
  }
  if (written_.size() <= number) written_.resize(number + 1, false);
  written_[number] = true;
  ++count_;
}

void OutputFile::write_held_run() {
  std::error_code ec;
  file_.write_at(static_cast<std::uint64_t>(held_first_) * page_size_, held_.data(), held_.size(), ec);
  if (ec) fail("could not be written", ec);
  unsynced_ += held_.size();
  held_.clear();
  // Starts putting what was written on disk while the compaction goes on,
  // so that the sync in flush() has little left to wait for.
  if (unsynced_ >= kWritebackBytes) {
    file_.start_writeback();
    unsynced_ = 0;
  }
}

void OutputFile::finish_writing() {
  if (!held_.empty()) write_held_run();
}

void OutputFile::flush() {
  finish_writing();
  std::error_code ec;
  file_.sync(ec);
  if (ec) fail("could not be flushed to disk", ec);
  file_.close(ec);
  if (ec) fail("could not be closed", ec);
}

void OutputFile::commit() {
  std::error_code ec;
  os::rename_no_replace(temporary_, destination_, ec);
  if (ec == std::errc::file_exists) {
    throw Failure(errnum::kJetExists, "The compacted database \"" + destination_ +
                                          "\" appeared while the compaction ran; it was left alone.");
  }
  if (ec) fail("could not be given its name", ec);
  committed_ = true;
  os::sync_folder(folder_of(destination_));
}

}  // namespace mervane::jet
