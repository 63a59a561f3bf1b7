// Output file: see output_file.h. The final rename refuses an existing
// destination instead of replacing it (os::rename_no_replace).

#include "jet/write/output_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

#include "core/contract.h"
#include "core/failure.h"
#include "jet/os/utf8_path.h"

namespace mervane::jet {

namespace {

std::string folder_of(const std::string& path) {
  std::filesystem::path parent = os::path_from_utf8(path).parent_path();
  return parent.empty() ? std::string(".") : os::utf8_from_path(parent);
}

// "<destination name>.<8 hex digits>.tmp": the temporary name a compaction
// gives its file (see the constructor).
bool is_temporary_name_of(const std::string& name, const std::string& destination_name) {
  constexpr std::size_t kHex = 8;
  const std::string suffix = ".tmp";
  if (name.size() != destination_name.size() + 1 + kHex + suffix.size()) return false;
  if (name.compare(0, destination_name.size(), destination_name) != 0 || name[destination_name.size()] != '.')
    return false;
  for (std::size_t i = destination_name.size() + 1; i < destination_name.size() + 1 + kHex; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The files a compaction into `destination` left when it was killed: of the
// temporary name, regular, and held under no lock (a live compaction holds
// its file locked from the moment it creates it). They are gone afterwards.
void remove_abandoned_temporaries(const std::string& destination) {
  const std::filesystem::path target = os::path_from_utf8(destination);
  const std::string name = os::utf8_from_path(target.filename());
  std::error_code ec;
  std::filesystem::directory_iterator entries(os::path_from_utf8(folder_of(destination)), ec);
  if (ec) return;
  for (const auto& entry : entries) {
    const std::string path = os::utf8_from_path(entry.path());
    if (!is_temporary_name_of(os::utf8_from_path(entry.path().filename()), name)) continue;
    if (os::path_kind(path, ec) != os::PathKind::RegularFile) continue;
    os::File file = os::File::open_existing(path, os::File::Access::ReadWrite, ec);
    if (ec || file.lock_whole_file(true, ec) != os::LockOutcome::Taken || ec) continue;
    os::remove_file(path, ec);
  }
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

OutputFile::OutputFile(const std::string& destination, std::uint32_t page_size,
                       std::shared_ptr<const PageCodec> codec, unsigned mode)
    : destination_(destination), page_size_(page_size), codec_(std::move(codec)) {
  check_destination(destination);
  remove_abandoned_temporaries(destination);
  std::random_device seed;
  std::mt19937 random(seed());
  std::error_code ec = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 100 && ec == std::errc::file_exists; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temporary_ = destination + suffix;
    file_ = os::File::create_new(temporary_, mode, ec);
  }
  // Held locked while it lives, so that a later compaction's sweep of
  // abandoned files passes it by.
  if (!ec) file_.lock_whole_file(true, ec);
  if (ec) {
    std::error_code ignored;
    if (!temporary_.empty() && file_.is_open()) os::remove_file(temporary_, ignored);
    temporary_.clear();  // nothing of ours left to remove
    if (IoFailure::disk_full(ec)) fail("cannot be created", ec);
    throw Failure(errnum::kJetCannotOpen, "The compacted database \"" + destination_ + "\" cannot be created (" +
                                              ec.message() + "). Check the folder's permissions.");
  }
}

OutputFile::~OutputFile() {
  writeback_.stop();
  std::error_code ignored;
  file_.close(ignored);
  if (!committed_ && !temporary_.empty()) os::remove_file(temporary_, ignored);
}

// A write, flush, close or rename the system refused is a fault of the
// disk (a full one said so), never a reason to judge anything.
void OutputFile::fail(const std::string& what, std::error_code error) const {
  if (IoFailure::disk_full(error)) {
    throw IoFailure(error, temporary_.empty() ? destination_ : temporary_, std::nullopt,
                    "The compacted database \"" + destination_ + "\" could not be written; free some space and compact "
                    "again. Nothing was changed. Writing");
  }
  throw IoFailure(error, temporary_.empty() ? destination_ : temporary_, std::nullopt,
                  "The compacted database \"" + destination_ + "\" " + what + "; the disk or the network failed. "
                  "Nothing was changed. File");
}

namespace {
// Pages are gathered in a window of this many page numbers and written in
// stretches of consecutive pages, one call each: pages are finished a
// little out of the order of their numbers (a data page is numbered when it
// opens and written when it is full, the long values of its rows meanwhile),
// and a window takes them all where a run of strictly consecutive pages
// would end at each of them. Half a megabyte of 4 KB pages: writes of that
// size cost the system no more per byte than larger ones, and the window
// is resident for the whole compaction.
constexpr std::uint32_t kWindowPages = 128;
// The window opens this many numbers below the page that opens it, for a
// page numbered earlier that is still being filled.
constexpr std::uint32_t kWindowSlack = 32;
// Every this many bytes, disk writeback of what was written is started.
constexpr std::size_t kWritebackBytes = std::size_t{8} << 20;
}  // namespace

void OutputFile::write_page(std::uint32_t number, std::span<const std::uint8_t> page) {
  MERVANE_REQUIRE(page.size() == page_size_ && !written(number), "each page is written once, whole");
  if (page.size() != page_size_ || written(number)) {
    throw Failure(errnum::kInternalError, "Internal error: page " + std::to_string(number) +
                                              " of the compacted database was written twice or with a wrong size.");
  }
  if (window_open_ && (number < held_first_ || number - held_first_ >= kWindowPages)) write_held_window();
  if (!window_open_) open_window(number);
  const std::uint32_t slot = number - held_first_;
  std::uint8_t* at = held_.data() + static_cast<std::size_t>(slot) * page_size_;
  std::copy(page.begin(), page.end(), at);
  if (codec_ && number != 0) codec_->encode(number, std::span<std::uint8_t>(at, page_size_));
  held_present_[slot] = true;
  if (written_.size() <= number) written_.resize(number + 1, false);
  written_[number] = true;
  ++count_;
}

void OutputFile::open_window(std::uint32_t number) {
  held_first_ = number - std::min(number, kWindowSlack);
  held_.resize(static_cast<std::size_t>(kWindowPages) * page_size_);
  held_present_.assign(kWindowPages, false);
  window_open_ = true;
}

void OutputFile::write_held_window() {
  window_open_ = false;
  for (std::uint32_t slot = 0; slot < kWindowPages;) {
    if (!held_present_[slot]) {
      ++slot;
      continue;
    }
    std::uint32_t end = slot;
    while (end < kWindowPages && held_present_[end]) ++end;
    const std::size_t bytes = static_cast<std::size_t>(end - slot) * page_size_;
    std::error_code ec;
    file_.write_at(static_cast<std::uint64_t>(held_first_ + slot) * page_size_,
                   held_.data() + static_cast<std::size_t>(slot) * page_size_, bytes, ec);
    if (ec) fail("could not be written", ec);
    unsynced_ += bytes;
    slot = end;
  }
  // Starts putting what was written on disk while the compaction goes on,
  // so that the sync in flush() has little left to wait for; on a thread
  // of its own, since the system may keep the asker waiting.
  if (unsynced_ >= kWritebackBytes) {
    writeback_.request();
    unsynced_ = 0;
  }
}

void OutputFile::finish_writing() {
  if (window_open_) write_held_window();
  writeback_.stop();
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
  // Until its folder is on disk, the new name may not survive a power cut:
  // a copy that cannot be vouched for goes again rather than being taken
  // for a finished one.
  os::sync_folder(folder_of(destination_), ec);
  if (ec) {
    std::error_code ignored;
    os::remove_file(destination_, ignored);
    temporary_.clear();
    fail("could not be put on disk with its name (its folder could not be flushed)", ec);
  }
  committed_ = true;
}

}  // namespace mervane::jet
