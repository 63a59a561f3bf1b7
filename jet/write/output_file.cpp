// Compacted file: see output_file.h. POSIX file calls; the rename at the
// end is a hard link plus unlink, which refuses an existing destination
// instead of replacing it.

#include "jet/write/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/failure.h"
#include "jet/format/rc4.h"

namespace mervane::jet {

namespace {

std::string folder_of(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void OutputFile::check_destination(const std::string& destination) {
  if (exists(destination)) {
    throw Failure(errnum::kJetExists, "The compacted database \"" + destination +
                                          "\" already exists. Remove it or choose another name, then compact again.");
  }
  std::string folder = folder_of(destination);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw Failure(errnum::kPathNotFound, "The folder \"" + folder +
                                             "\" for the compacted database does not exist. Choose an existing folder.");
  }
}

OutputFile::OutputFile(const std::string& destination, std::uint32_t page_size, std::uint32_t database_key)
    : destination_(destination), page_size_(page_size), database_key_(database_key) {
  check_destination(destination);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temporary_ = destination + suffix;
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) fail("cannot be created", errno);
  }
  if (fd_ < 0) fail("cannot be created", EEXIST);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(const std::string& what, int error) const {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
    throw Failure(errnum::kJetDiskFull, "The disk is full: the compacted database \"" + destination_ +
                                            "\" could not be written (" + std::strerror(error) +
                                            "). Free some space and compact again.");
  }
  throw Failure(errnum::kJetCannotOpen, "The compacted database \"" + destination_ + "\" " + what + " (" +
                                            std::strerror(error) + "). Check the folder's permissions.");
}

namespace {
// Up to this many bytes of consecutive pages are written in one call.
constexpr std::size_t kHeldRunBytes = std::size_t{1} << 20;
[[maybe_unused]] constexpr std::size_t kWritebackBytes = std::size_t{8} << 20;
}  // namespace

void OutputFile::write_page(std::uint32_t number, const std::vector<std::uint8_t>& page) {
  if (page.size() != page_size_ || written(number)) {
    throw Failure(errnum::kJetCorrupt, "Internal error: page " + std::to_string(number) +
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
  std::size_t done = 0;
  const off_t at = static_cast<off_t>(held_first_) * page_size_;
  while (done < held_.size()) {
    ssize_t n = ::pwrite(fd_, held_.data() + done, held_.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("could not be written", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  unsynced_ += held_.size();
  held_.clear();
#ifdef __linux__
  // Every few megabytes, starts putting what was written on disk while the
  // compaction goes on, so that the fsync in flush() has little left to
  // wait for. Only a hint: flush() still syncs the file and reports failure.
  if (unsynced_ >= kWritebackBytes) {
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unsynced_ = 0;
  }
#endif
}

void OutputFile::flush() {
  if (!held_.empty()) write_held_run();
  if (::fsync(fd_) != 0) fail("could not be flushed to disk", errno);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("could not be closed", errno);
}

void OutputFile::commit() {
  if (::link(temporary_.c_str(), destination_.c_str()) == 0) {
    ::unlink(temporary_.c_str());
  } else if (errno == EEXIST) {
    throw Failure(errnum::kJetExists, "The compacted database \"" + destination_ +
                                          "\" appeared while the compaction ran; it was left alone.");
  } else {
    // File systems without hard links: the destination was checked above.
    if (exists(destination_)) {
      throw Failure(errnum::kJetExists, "The compacted database \"" + destination_ + "\" already exists.");
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) fail("could not be given its name", errno);
  }
  committed_ = true;
  sync_folder(folder_of(destination_));
}

}  // namespace mervane::jet
