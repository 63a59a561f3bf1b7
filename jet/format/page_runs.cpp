// Runs of pages shared among the handles of one file: see page_runs.h.
#include "jet/format/page_runs.h"

#include <algorithm>
#include <chrono>

#include "jet/format/format.h"

namespace mervane::jet {
namespace {

// How long a reader waits for the others to take or pass the runs it would
// refill. A run takes well under a millisecond to walk, so a reader that
// has not caught up by then is elsewhere in the file; the waiting one then
// stops waiting until the other takes a run it read again.
constexpr auto kPatience = std::chrono::milliseconds(5);

// Two walks in the same order still take a few runs in another order than
// each other (one reads a table's definition again, the other reads the
// page after it a little later): a run counts as passed only once a reader
// has taken one read this many reads after it.
constexpr std::uint64_t kPassedBy = 2;

constexpr std::uint8_t kLongValuePage = 1;
constexpr std::uint8_t kOtherPage = 2;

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
  changed_.notify_all();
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
// other to catch up. Else the run that costs least to read again: of those
// this reader has still to take, the one read last (it needs that one
// last); of the others, the least recently used; a new slot only when
// handles hold every run.
PageRuns::Slot* PageRuns::victim(unsigned reader, bool may_wait) {
  if (slots_.size() < capacity_) {
    slots_.push_back(std::make_shared<Run>());
    return &slots_.back();
  }
  Slot* done = nullptr;          // every reader is done with it
  Slot* mine = nullptr;          // this reader is done with it, another is not
  Slot* ahead = nullptr;         // this reader has yet to take it
  for (Slot& slot : slots_) {
    if (slot.use_count() != 1) continue;  // handed out, or being read
    if (slot->pages == 0) return &slot;
    if (done_by_all(*slot)) {
      if (done == nullptr || slot->last_used < (*done)->last_used) done = &slot;
    } else if (done_with(*slot, reader)) {
      if (mine == nullptr || slot->last_used < (*mine)->last_used) mine = &slot;
    } else if (ahead == nullptr || slot->read_as > (*ahead)->read_as) {
      ahead = &slot;
    }
  }
  if (done != nullptr) return done;
  if (mine != nullptr && may_wait) return nullptr;
  if (ahead != nullptr) return ahead;
  if (mine != nullptr) return mine;
  slots_.push_back(std::make_shared<Run>());
  return &slots_.back();
}

PageRuns::RunRef PageRuns::run_holding(unsigned reader, std::uint32_t number, std::uint32_t pages,
                                       std::uint32_t page_count, const ReadPages& read, bool& taken) {
  const unsigned bit = 1u << reader;
  std::unique_lock<std::mutex> lock(mutex_);
  Slot slot;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!slot) {
    if (Slot* held = find(number)) {
      Run& run = **held;
      taken = (run.taken & bit) == 0;
      run.taken |= bit;
      run.last_used = ++clock_;
      if (run.read_by != reader && run.read_as > passed_[reader]) {
        passed_[reader] = run.read_as;
        eager_ |= 1u << run.read_by;  // it is followed: it may wait for its follower again
        changed_.notify_all();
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
    const bool in_vain = changed_.wait_until(lock, deadline) == std::cv_status::timeout;
    waiting_ &= ~bit;
    if (in_vain) eager_ &= ~bit;
  }
  slot->pages = 0;
  slot->taken = 0;
  const std::uint32_t count = std::min({pages, page_count - number, next_start_after(number) - number});
  reading_.push_back({number, count});
  lock.unlock();
  if (!slot->bytes) slot->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{run_pages_} * page_size_);
  std::uint32_t got = 0;
  try {
    got = read(slot->bytes.get(), number, count);
  } catch (...) {
    lock.lock();
    std::erase_if(reading_, [&](const Reading& r) { return r.first == number; });
    changed_.notify_all();
    throw;
  }
  lock.lock();
  std::erase_if(reading_, [&](const Reading& r) { return r.first == number; });
  slot->first = number;
  slot->pages = got;
  slot->read_as = ++reads_;
  slot->read_by = reader;
  slot->taken = bit;
  slot->last_used = ++clock_;
  taken = true;
  note_kinds(*slot, page_count);
  changed_.notify_all();
  return slot;
}

void PageRuns::note_kinds(const Run& run, std::uint32_t page_count) {
  if (!notes_kinds_) return;
  if (kinds_.size() < page_count) kinds_.resize(page_count, 0);
  for (std::uint32_t i = 0; i < run.pages; ++i)
    kinds_[run.first + i] =
        starts_as_long_value_page(run.bytes.get() + std::size_t{i} * page_size_) ? kLongValuePage : kOtherPage;
}

std::optional<bool> PageRuns::long_value_page(std::uint32_t number) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (number >= kinds_.size() || kinds_[number] == 0) return std::nullopt;
  return kinds_[number] == kLongValuePage;
}

}  // namespace mervane::jet
