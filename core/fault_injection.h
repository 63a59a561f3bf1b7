#pragma once
// Faults on request, for the test suite, as SQLite's test VFS gives them:
// the operating-system layers (the engine's jet/os, the program's
// platform/) ask at(call) before each read, write, flush, rename, link,
// copy and space query, and make the call as usual unless a plan installed
// by a FaultScope says that this one, the Nth of its kind (or every one
// from the Nth on), fails: with an errno, with a short transfer (half the
// bytes, then the errno), or, for a read, with an early end of file; or
// that the process is killed there, as a power cut or a kill would stop it.
// A scope also tallies the bytes each read moves, per file, for a test of
// how often a file is read (the POSIX layer tells them: read_moved()).
// Without a scope nothing is counted, and at() costs one relaxed load.
// Standard C++ only, header-only, one instance for the whole program.

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace mervane::faults {

enum class Call { Read, Write, Flush, Rename, Link, Copy, Space };
inline constexpr std::size_t kCallKinds = 7;
inline const char* call_name(Call call) {
  static const char* const names[kCallKinds] = {"read", "write", "flush", "rename", "link", "copy", "space"};
  return names[static_cast<std::size_t>(call)];
}

enum class Effect {
  Error,          // the call fails with `error` before doing anything
  ShortTransfer,  // half of the bytes move, then the call fails with `error`
  EarlyEnd,       // a read finds the end of the file where none is
  Kill,           // the process is killed (SIGKILL) before the call is made
};

struct Plan {
  Call call = Call::Read;
  std::uint64_t nth = 1;     // counted from 1, per kind of call
  bool from_nth_on = false;  // every later call of the kind fails too
  Effect effect = Effect::Error;
  int error = EIO;
};

struct Injected {
  Effect effect;
  int error;
};

namespace detail {
inline std::atomic<bool> counting{false};
inline std::array<std::atomic<std::uint64_t>, kCallKinds> counts{};
inline std::mutex plan_mutex;
inline std::vector<Plan> plans;
inline std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> bytes_read;  // by (device, inode)
}  // namespace detail

[[noreturn]] inline void kill_this_process() {
#ifdef SIGKILL
  std::raise(SIGKILL);
#endif
  std::abort();
}

// Counts the call and says whether it is to fail, and how.
inline std::optional<Injected> at(Call call) {
  if (!detail::counting.load(std::memory_order_relaxed)) return std::nullopt;
  const std::uint64_t n = ++detail::counts[static_cast<std::size_t>(call)];
  std::lock_guard<std::mutex> lock(detail::plan_mutex);
  for (const Plan& p : detail::plans) {
    if (p.call != call || n < p.nth || (n > p.nth && !p.from_nth_on)) continue;
    if (p.effect == Effect::Kill) kill_this_process();
    return Injected{p.effect, p.error};
  }
  return std::nullopt;
}

// Whether a scope counts: a layer that tells read_moved() asks this first.
inline bool counting() { return detail::counting.load(std::memory_order_relaxed); }

// Tells the scope that a read moved `bytes` of the file `inode` on `device`.
inline void read_moved(std::uint64_t device, std::uint64_t inode, std::uint64_t bytes) {
  if (!counting()) return;
  std::lock_guard<std::mutex> lock(detail::plan_mutex);
  detail::bytes_read[{device, inode}] += bytes;
}

// While it lives, calls are counted from zero and `plans` apply (each to
// its own kind of call). One scope at a time.
class FaultScope {
 public:
  explicit FaultScope(std::vector<Plan> plans = {}) {
    std::lock_guard<std::mutex> lock(detail::plan_mutex);
    for (auto& count : detail::counts) count = 0;
    detail::bytes_read.clear();
    detail::plans = std::move(plans);
    detail::counting = true;
  }
  ~FaultScope() {
    detail::counting = false;
    std::lock_guard<std::mutex> lock(detail::plan_mutex);
    detail::plans.clear();
  }
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;

  static std::uint64_t count(Call call) { return detail::counts[static_cast<std::size_t>(call)]; }
  // The bytes read from the file `inode` on `device` while the scope lived.
  static std::uint64_t bytes_read(std::uint64_t device, std::uint64_t inode) {
    std::lock_guard<std::mutex> lock(detail::plan_mutex);
    const auto found = detail::bytes_read.find({device, inode});
    return found == detail::bytes_read.end() ? 0 : found->second;
  }
};

}  // namespace mervane::faults
