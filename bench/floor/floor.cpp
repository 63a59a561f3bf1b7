// mervane-bench-floor SOURCE DESTINATION BYTES: what no compaction of
// SOURCE into a file of BYTES can beat on this machine. It reads SOURCE
// once from start to end, writes the first BYTES of what it read (or, for
// a result larger than the source, its bytes again) to DESTINATION, a new
// file, in buffers of a megabyte, and flushes it once. As the compaction
// does, it asks the kernel to start writing each stretch out as soon as
// the stretch is written, so that the disk works while the reading goes
// on; a single flush at the end would leave the disk idle until then and
// make a floor that the compaction beats. Nothing is parsed, checked or
// encoded: the time is the disk's and the page cache's alone. Exits 1 with
// the reason on a failed call.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBuffer = std::size_t{1} << 20;
constexpr off_t kWritebackStretch = off_t{32} << 20;

// Writeback of every whole stretch written since the last call starts.
class Writeback {
 public:
  explicit Writeback(int fd) : fd_(fd) {}
  void wrote(std::size_t bytes) {
    written_ += static_cast<off_t>(bytes);
    while (written_ - started_ >= kWritebackStretch) {
#ifdef __linux__
      ::sync_file_range(fd_, started_, kWritebackStretch, SYNC_FILE_RANGE_WRITE);
#endif
      started_ += kWritebackStretch;
    }
  }

 private:
  int fd_;
  off_t written_ = 0;
  off_t started_ = 0;
};

[[noreturn]] void fail(const char* what, const char* path) {
  std::fprintf(stderr, "mervane-bench-floor: %s %s: %s\n", what, path, std::strerror(errno));
  std::exit(1);
}

// Writes all of `length` bytes.
void writeAll(int fd, const char* bytes, std::size_t length, const char* path) {
  while (length > 0) {
    const ssize_t put = ::write(fd, bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail("cannot write", path);
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mervane-bench-floor SOURCE DESTINATION BYTES\n");
    return 64;
  }
  const char* source = argv[1];
  const char* destination = argv[2];
  unsigned long long remaining = std::strtoull(argv[3], nullptr, 10);
  const int from = ::open(source, O_RDONLY | O_CLOEXEC);
  if (from < 0) fail("cannot open", source);
  const int to = ::open(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) fail("cannot create", destination);
  std::vector<char> buffer(kBuffer);
  Writeback writeback(to);
  std::size_t filled = 0;  // bytes of the last read, reused when the result outgrows the source
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", source);
    if (got == 0) break;
    filled = static_cast<std::size_t>(got);
    const std::size_t put = static_cast<std::size_t>(std::min<unsigned long long>(remaining, filled));
    writeAll(to, buffer.data(), put, destination);
    writeback.wrote(put);
    remaining -= put;
  }
  while (remaining > 0 && filled > 0) {
    const std::size_t put = static_cast<std::size_t>(std::min<unsigned long long>(remaining, filled));
    writeAll(to, buffer.data(), put, destination);
    writeback.wrote(put);
    remaining -= put;
  }
  if (::fsync(to) != 0) fail("cannot flush", destination);
  if (::close(to) != 0) fail("cannot close", destination);
  ::close(from);
  return 0;
}
