#pragma once
// Runs of consecutive pages read from one file, kept for the handles that
// read it. A handle reads pages in runs (a few at a time, more while a walk
// goes on up the file) and keeps the last ones it used; handles that walk
// the same file side by side on threads of their own (a compaction's check
// and its copy) share one store, so that a run one of them reads from the
// file is handed to the other when it asks for a page of it, and two walks
// over the same pages in about the same order read the file about once.
//
// The store holds a few runs; memory is that of a handle's own buffers,
// never the file's. A run leaves the store, its buffer refilled, once
// every handle reading through the store has taken it or gone past it:
// taken a run another read after it, or read pages no one had read while
// no other's run waited for it (it walks at the front). A handle that finds
// no such run waits for the others to catch up, so that the handle ahead
// never runs so far that the other has to read again what it read. It
// never waits for a handle that is itself waiting, nor for one walking
// elsewhere (reading pages no one read while this one waits for it), nor
// for long: two walks that part ways (one in another table, say) cost a
// read each, never a hang. A handle behind another reads what the other
// did not into a run of its own, leaving the store to what it takes next.
//
// The store marks every page a run brings in (a byte a page): which
// readers read it, for the above; and whether it is a long-value page, so
// that a walk asking only that of a page it passed over need not read the
// page again.
//
// A run is read by one handle at a time: a handle asking for a page that
// another is reading waits for that read. A read that fails leaves no run
// behind; the failure is the reader's, and a handle waiting for it reads
// the page itself (and sees the fault too, if it lasts).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mervane::jet {

class PageRuns {
 public:
  // Consecutive pages as stored, first..first+pages-1.
  struct Run {
    std::unique_ptr<std::uint8_t[]> bytes;  // room for the longest run
    std::uint32_t first = 0;
    std::uint32_t pages = 0;  // 0: empty, or being read
    std::uint64_t read_as = 0;  // when it was read: later runs have larger numbers
    unsigned read_by = 0;       // the reader that read it
    unsigned taken = 0;         // a bit per reader that has taken it
    std::uint64_t last_used = 0;
  };
  // A run handed out stays as it is while the reference lives.
  using RunRef = std::shared_ptr<const Run>;

  // Reads pages first..first+pages-1 into `into` (room for `pages`) and
  // returns how many it read (at least the first), or throws.
  using ReadPages = std::function<std::uint32_t(std::uint8_t* into, std::uint32_t first, std::uint32_t pages)>;

  // A store of runs of up to `run_pages` pages of `page_size` bytes, with
  // room for the runs its readers bring. `notes_kinds`: the pages are
  // stored as they read (not encrypted), so what they are can be noted.
  PageRuns(std::uint32_t run_pages, std::uint32_t page_size, bool notes_kinds);
  PageRuns(const PageRuns&) = delete;
  PageRuns& operator=(const PageRuns&) = delete;

  // A reader's place in the store, from join() until leave(): only the
  // readers present are waited for. Each brings room for `runs` more runs
  // and takes it away again when it leaves (a buffer already made stays
  // until the store goes). At most kMaxReaders are told apart.
  static constexpr unsigned kMaxReaders = 8;
  unsigned join(std::size_t runs);
  void leave(unsigned reader, std::size_t runs);

  // The run holding page `number`, read through `read` when none does
  // (`pages` wanted, fewer where a run already holds the pages after it,
  // never past `page_count`). `taken` is told whether the reader had not
  // had the run before (a run read or taken now, not one handed out
  // again).
  RunRef run_holding(unsigned reader, std::uint32_t number, std::uint32_t pages, std::uint32_t page_count,
                     const ReadPages& read, bool& taken);

  // Whether page `number` is a long-value page, as the run that brought it
  // in showed; nullopt where no run has (or the store notes nothing).
  std::optional<bool> long_value_page(std::uint32_t number);

 private:
  using Slot = std::shared_ptr<Run>;
  Slot* find(std::uint32_t number);
  bool reading_covers(std::uint32_t number) const;
  std::uint32_t next_start_after(std::uint32_t number) const;
  Slot* victim(unsigned reader, bool may_wait);
  Slot& scratch_run(unsigned reader);
  bool done_with(const Run& run, unsigned reader) const;
  bool done_by_all(const Run& run) const;
  bool ahead_of(const Run& run, unsigned reader) const;
  bool others_all_waiting(unsigned reader) const;
  void note_read(const Run& run, unsigned reader, std::uint32_t page_count);
  std::uint64_t fresh_reads_of_others(unsigned reader) const;
  void wake_waiting();

  std::size_t capacity_ = 0;
  const std::uint32_t run_pages_;
  const std::uint32_t page_size_;
  const bool notes_kinds_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  struct Reading {
    std::uint32_t first = 0, pages = 0;
  };
  std::vector<Reading> reading_;  // reads under way, outside the lock
  // Per reader: runs of its own, for what it reads behind another.
  static constexpr std::size_t kScratchRuns = 3;
  Slot scratch_[kMaxReaders + 1][kScratchRuns];
  // Per page: its kind, as noted, and which of the first kMarkedReaders
  // readers read it (the others share the last bit).
  static constexpr unsigned kMarkedReaders = 6;
  std::vector<std::uint8_t> marks_;
  unsigned present_ = 0;          // a bit per reader present
  unsigned waiting_ = 0;          // a bit per reader waiting for room
  unsigned eager_ = 0;            // a bit per reader that may wait (cleared when waiting was in vain)
  std::uint64_t fresh_reads_[kMaxReaders + 1] = {};  // per reader: runs it read of pages no one had
  std::uint64_t followed_[kMaxReaders + 1] = {};     // per reader: its runs another took
  std::uint64_t last_read_[kMaxReaders + 1] = {};    // per reader: read_as of the last run it read
  std::uint64_t passed_[kMaxReaders + 1] = {};  // per reader: the latest read_as of a run another read that it took
  std::uint64_t reads_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace mervane::jet
