// Runs of pages shared among the handles of one file: see page_runs.h.
#include "jet/format/page_runs.h"

#include <algorithm>
#include <chrono>

#include "jet/format/format.h"

namespace mervane::jet {
namespace {

// How long at most a reader waits for the others to take or pass the runs
// it would refill. One that walks elsewhere in the file (reads pages no one
// had read, takes none of this reader's runs) is waited for only until that
// shows; one that reads nothing may be late to start or unscheduled on a
// busy machine, and is waited for this long. Either way the reader then stops waiting until
// another takes a run it read again.
constexpr auto kPatience = std::chrono::milliseconds(500);

// Two walks in the same order still take a few runs in another order than
// each other (one reads a table's definition again, the other reads the
// page after it a little later): a run counts as passed only once a reader
// has taken (or, at the front, read) one read this many reads after it.
constexpr std::uint64_t kPassedBy = 2;

// A reader is taken to walk elsewhere once the others read this many runs
// of pages no one had read, and took none of its runs, while it waits.
constexpr std::uint64_t kElsewhere = 8;

// Each page's mark: whether its kind was noted and is a long-value page,
// and a bit for each of the first readers that read it.
constexpr std::uint8_t kKindNoted = 1;
constexpr std::uint8_t kLongValuePage = 2;
constexpr std::uint8_t kKindMask = kKindNoted | kLongValuePage;
constexpr std::uint8_t kReadBy = 4;  // shifted by the reader
constexpr std::uint8_t kReadByAny = static_cast<std::uint8_t>(~kKindMask);

bool starts_as_long_value_page(const std::uint8_t* page) {
  return page[0] == page_type::kData &&
         std::equal(std::begin(data_page::kLvalMagic), std::end(data_page::kLvalMagic), page + data_page::kTableDefPage);
}

}  // namespace

PageRuns::PageRuns(std::uint32_t run_pages, std::uint32_t page_size, bool notes_kinds)
    : run_pages_(run_pages), page_size_(page_size), notes_kinds_(notes_kinds) {}

unsigned PageRuns::join(std::size_t runs) {
  const std::lock_guard<std::mutex> lock(mutex_);
  capacity_ += runs;
  for (unsigned reader = 0; reader < kMaxReaders; ++reader) {
    const unsigned bit = 1u << reader;
    if (present_ & bit) continue;
    present_ |= bit;
    eager_ |= bit;
    passed_[reader] = reads_;
    last_read_[reader] = reads_;
    return reader;
  }
  // More readers than the store tells apart: this one is never waited for
  // and never waits.
  return kMaxReaders;
}

void PageRuns::leave(unsigned reader, std::size_t runs) {
  const std::lock_guard<std::mutex> lock(mutex_);
  capacity_ -= std::min(capacity_, runs);
  const unsigned bit = 1u << reader;
  present_ &= ~bit;
  waiting_ &= ~bit;
  for (Slot& slot : slots_) slot->taken &= ~bit;
  wake_waiting();
}

PageRuns::Slot* PageRuns::find(std::uint32_t number) {
  for (Slot& slot : slots_)
    if (slot->pages != 0 && number >= slot->first && number - slot->first < slot->pages) return &slot;
  return nullptr;
}

bool PageRuns::reading_covers(std::uint32_t number) const {
  return std::any_of(reading_.begin(), reading_.end(),
                     [&](const Reading& r) { return number >= r.first && number - r.first < r.pages; });
}

// The first page after `number` that a run holds or a read under way
// fetches: a new run stops there, so that no page is read into two runs.
std::uint32_t PageRuns::next_start_after(std::uint32_t number) const {
  std::uint32_t next = UINT32_MAX;
  for (const Slot& slot : slots_)
    if (slot->pages != 0 && slot->first > number) next = std::min(next, slot->first);
  for (const Reading& r : reading_)
    if (r.first > number) next = std::min(next, r.first);
  return next;
}

// Whether `reader` has taken `run` or gone past it.
bool PageRuns::done_with(const Run& run, unsigned reader) const {
  return (run.taken & (1u << reader)) != 0 || passed_[reader] >= run.read_as + kPassedBy;
}

// Whether another reader read `run` after the last run `reader` read, and
// `reader` has yet to take it: the other walks ahead of it.
bool PageRuns::ahead_of(const Run& run, unsigned reader) const {
  return run.read_by != reader && run.read_as > last_read_[reader] && !done_with(run, reader);
}

bool PageRuns::done_by_all(const Run& run) const {
  for (unsigned reader = 0; reader < kMaxReaders; ++reader)
    if ((present_ & (1u << reader)) && !done_with(run, reader)) return false;
  return true;
}

bool PageRuns::others_all_waiting(unsigned reader) const {
  const unsigned others = present_ & ~(1u << reader);
  return (waiting_ & others) == others;
}

// A slot for `reader` to read into: an empty one while the store has room,
// else the least recently used run no handle holds and every reader is
// done with. None when the only runs to refill are ones this reader is
// done with and another is not, and `may_wait`: the reader waits for the
// other to catch up. A reader behind another (which read runs after this
// one's last read that this one has yet to take) reads a page the other
// did not into a buffer of its own instead, so that what it will take
// next stays; else the least recently
// used run it is done with, and a new slot only when handles hold every
// run.
PageRuns::Slot* PageRuns::victim(unsigned reader, bool may_wait) {
  if (slots_.size() < capacity_) {
    slots_.push_back(std::make_shared<Run>());
    return &slots_.back();
  }
  Slot* done = nullptr;   // every reader is done with it
  Slot* mine = nullptr;   // this reader is done with it, another is not
  Slot* passed = nullptr;  // another read it before this one's last read, and this one never took it
  bool behind = false;    // another reader walks ahead of this one
  auto older = [](Slot* best, Slot& slot) { return best == nullptr || slot->last_used < (*best)->last_used; };
  for (Slot& slot : slots_) {
    const bool ahead = slot->pages != 0 && ahead_of(*slot, reader);
    behind = behind || ahead;
    if (slot.use_count() != 1) continue;  // handed out, or being read
    if (slot->pages == 0) return &slot;
    if (done_by_all(*slot)) {
      if (older(done, slot)) done = &slot;
    } else if (done_with(*slot, reader)) {
      if (older(mine, slot)) mine = &slot;
    } else if (!ahead && older(passed, slot)) {
      passed = &slot;
    }
  }
  if (done != nullptr) return done;
  if (mine != nullptr && may_wait) return nullptr;
  if (behind) return &scratch_run(reader);
  if (mine != nullptr) return mine;
  if (passed != nullptr) return passed;
  slots_.push_back(std::make_shared<Run>());
  return &slots_.back();
}

// A run of the reader's own, outside the store: one it does not hold, of
// the few it keeps (it holds at most kScratchRuns - 1 at a time).
PageRuns::Slot& PageRuns::scratch_run(unsigned reader) {
  for (Slot& own : scratch_[reader]) {
    if (!own) own = std::make_shared<Run>();
    if (own.use_count() == 1) return own;
  }
  // Held all: the reader holds more runs than it says; one more stands in.
  Slot& last = scratch_[reader][kScratchRuns - 1];
  last = std::make_shared<Run>();
  return last;
}

PageRuns::RunRef PageRuns::run_holding(unsigned reader, std::uint32_t number, std::uint32_t pages,
                                       std::uint32_t page_count, const ReadPages& read, bool& taken) {
  const unsigned bit = 1u << reader;
  std::unique_lock<std::mutex> lock(mutex_);
  Slot slot;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  const std::uint64_t fresh_before = fresh_reads_of_others(reader);
  const std::uint64_t followed_before = followed_[reader];
  while (!slot) {
    if (Slot* held = find(number)) {
      Run& run = **held;
      taken = (run.taken & bit) == 0;
      run.taken |= bit;
      run.last_used = ++clock_;
      if (run.read_by != reader && taken) {
        passed_[reader] = std::max(passed_[reader], run.read_as);
        ++followed_[run.read_by];
        eager_ |= 1u << run.read_by;  // it is followed: it may wait for its follower again
        wake_waiting();
      }
      return *held;
    }
    if (reading_covers(number)) {
      changed_.wait(lock);  // another reader is reading the page
      continue;
    }
    const bool may_wait = (eager_ & bit) != 0 && !others_all_waiting(reader);
    if (Slot* room = victim(reader, may_wait)) {
      slot = *room;
      break;
    }
    waiting_ |= bit;
    changed_.notify_all();  // a reader waiting for this one stops waiting
    const bool timed_out = changed_.wait_until(lock, deadline) == std::cv_status::timeout;
    waiting_ &= ~bit;
    const bool elsewhere =
        fresh_reads_of_others(reader) >= fresh_before + kElsewhere && followed_[reader] == followed_before;
    if (timed_out || elsewhere) eager_ &= ~bit;
  }
  const bool shared = std::find(std::begin(scratch_[reader]), std::end(scratch_[reader]), slot) == std::end(scratch_[reader]);
  slot->pages = 0;
  slot->taken = 0;
  const std::uint32_t count = std::min({pages, page_count - number, next_start_after(number) - number});
  if (shared) reading_.push_back({number, count});
  lock.unlock();
  if (!slot->bytes) slot->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{run_pages_} * page_size_);
  std::uint32_t got = 0;
  try {
    got = read(slot->bytes.get(), number, count);
  } catch (...) {
    lock.lock();
    if (shared) std::erase_if(reading_, [&](const Reading& r) { return r.first == number; });
    wake_waiting();
    throw;
  }
  lock.lock();
  if (shared) std::erase_if(reading_, [&](const Reading& r) { return r.first == number; });
  slot->first = number;
  slot->pages = got;
  slot->read_as = ++reads_;
  slot->read_by = reader;
  slot->taken = bit;
  slot->last_used = ++clock_;
  taken = true;
  note_read(*slot, reader, page_count);
  wake_waiting();
  return slot;
}

// Something changed that may let a waiting reader go on: each one looks
// again, and counts as waiting only once it waits anew.
void PageRuns::wake_waiting() {
  waiting_ = 0;
  changed_.notify_all();
}

// Marks the pages of a run just read: what each is, and that `reader` read
// it. A run of pages no reader had read, read by a reader with no run left
// to take, is the front of the walk: that reader has gone past every run
// read before it.
void PageRuns::note_read(const Run& run, unsigned reader, std::uint32_t page_count) {
  if (marks_.size() < page_count) marks_.resize(page_count, 0);
  if ((marks_[run.first] & kReadByAny) == 0) {
    ++fresh_reads_[reader];
    const bool behind = std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) {
      return slot->pages != 0 && ahead_of(*slot, reader);
    });
    if (!behind) passed_[reader] = std::max(passed_[reader], run.read_as);
  }
  last_read_[reader] = run.read_as;
  const auto read_by = static_cast<std::uint8_t>(kReadBy << std::min(reader, kMarkedReaders - 1));
  for (std::uint32_t i = 0; i < run.pages; ++i) {
    std::uint8_t& mark = marks_[run.first + i];
    mark |= read_by;
    if (notes_kinds_) {
      const bool long_values = starts_as_long_value_page(run.bytes.get() + std::size_t{i} * page_size_);
      mark = static_cast<std::uint8_t>((mark & ~kKindMask) | kKindNoted | (long_values ? kLongValuePage : 0));
    }
  }
}

std::uint64_t PageRuns::fresh_reads_of_others(unsigned reader) const {
  std::uint64_t reads = 0;
  for (unsigned other = 0; other <= kMaxReaders; ++other)
    if (other != reader) reads += fresh_reads_[other];
  return reads;
}

std::optional<bool> PageRuns::long_value_page(std::uint32_t number) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (number >= marks_.size() || !(marks_[number] & kKindNoted)) return std::nullopt;
  return (marks_[number] & kLongValuePage) != 0;
}

}  // namespace mervane::jet
