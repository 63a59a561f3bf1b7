#pragma once
// Page-level, read-only access to a Jet database file. Opening reads the
// header page, unmasks its RC4-masked stretch, decides the format (Jet 3:
// 2 KB pages, Jet 4: 4 KB pages) and refuses anything else with 3343. ACE files
// (Access 2007 and later) read as Jet 4 with an ACE version code.
// Every read is bounds-checked against the page count; pages of a database
// with a non-zero database key are decoded before they are handed out: in
// a Jet file RC4 under the database key XOR the page number, in an ACE
// file Office encryption under the password that database_password.h
// finds (see page_codec.h). Pages are read from the file in
// short runs kept in a few buffers, longer ones while a walk goes on up the
// file: the file is opened read-only and held unchanged while it is open,
// and every walk over it goes mostly in ascending page order. Handles of
// one file that walk it side by side may keep their runs in one store
// (read_alongside; page_runs.h), so that what one reads the other need not.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/format/format.h"
#include "jet/format/page_codec.h"
#include "jet/format/page_runs.h"

namespace mervane::jet {

namespace os {
class File;
}

struct DatabaseHeader {
  JetVersion version = JetVersion::Jet4;
  std::uint32_t page_size = kJet4PageSize;
  std::uint16_t code_page = 0;      // Windows code page of Jet 3 text (0: 1252)
  std::uint32_t sort_order = 0;     // default text collation
  std::uint32_t database_key = 0;   // non-zero: pages after the header are encrypted
  // 0 for a Jet file; an ACE file's version code (2: Access 2007, 3: 2010,
  // 5: 2016, 6: 2019). An ACE file is read through the Jet 4 layouts.
  std::uint8_t ace_version = 0;
  bool ace() const { return ace_version != 0; }
  // The header named a key, but the file's pages are stored in the clear:
  // the key was damage and is read as zero (see PageFile).
  bool database_key_damaged = false;
  // Page 0 was not a Jet header, but page 2 is a Jet file's catalog
  // definition: the header was destroyed, and the file is read by what the
  // catalog shows (see read_database_header). What a compaction writes in
  // its place is the salvage plan's decision (jet/check/salvage_plan.h).
  bool rebuilt = false;
  bool encrypted() const { return database_key != 0; }
};

// Decodes the header page (at least page_size bytes, still masked).
// Throws Failure 3343 when the bytes are not a Jet 3 or Jet 4 header.
DatabaseHeader decode_header(const std::uint8_t* page0, std::size_t size);

// The header of an open file of `file_size` bytes: its first page decoded,
// or, where that page does not begin with the engine's name, the header
// its page 2 shows (rebuilt: no key, the catalog's sort order with its
// version and code page). Throws Failure 3343 when it is neither.
DatabaseHeader read_database_header(const os::File& file, std::uint64_t file_size, const std::string& path);

class PageFile {
 public:
  // Opens `path` read-only. Throws Failure 3024 (missing), 3051 (cannot be
  // opened, or not a regular file: a FIFO or a device is refused without
  // waiting on it), 3343 (not a Jet 3/4 or ACE database), 3031 (an ACE
  // database encrypted under a password not given, or a wrong one).
  explicit PageFile(const std::string& path);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& path() const { return path_; }
  const DatabaseHeader& header() const { return header_; }
  JetVersion version() const { return header_.version; }
  std::uint32_t page_size() const { return header_.page_size; }
  // Whole pages in the file; a trailing partial page is not counted.
  std::uint32_t page_count() const { return page_count_; }
  std::uint64_t file_size() const { return file_size_; }
  // The file's permission bits (0 where the system has none).
  unsigned permissions() const { return permissions_; }
  // Whether `other` is an open of this very file (not merely of its name).
  bool same_file_as(const PageFile& other) const;
  // Keeps the runs this handle reads in the store of `other`, an open of
  // the same file (same_file_as) that reads it beside this one on another
  // thread, and takes the runs `other` reads from there. Each handle is
  // still used by one thread at a time; made before either reads on.
  void read_alongside(const PageFile& other);
  // Goes back to runs of its own, once the walk beside another is over: a
  // handle that reads no more is not waited for.
  void read_alone();

  // Reads page `number` (decrypted, header page unmasked) into `out`, which
  // is resized to page_size(). Throws Failure 3049 when the page lies
  // outside the file, IoFailure when it cannot be read (see read_fully).
  void read_page(std::uint32_t number, std::vector<std::uint8_t>& out) const;
  std::vector<std::uint8_t> read_page(std::uint32_t number) const;
  // Whether page `number` is a long-value page: as the run that brought
  // it in showed, where a run of this handle or of one it reads alongside
  // has (a walk past pages it leaves for later need not read them again),
  // else read now (read_page's failures).
  bool is_long_value_page(std::uint32_t number) const;

  // How the pages after the header are stored: null in the clear. A
  // compaction writes its pages through the same codec.
  const std::shared_ptr<const PageCodec>& codec() const { return codec_; }

  // Called with the number of pages each time pages are fetched from the
  // file (a page served from the buffers is not fetched again): how a long
  // walk over the file shows how far it got.
  using FetchObserver = std::function<void(std::uint32_t pages)>;
  void observe_fetches(FetchObserver observer) { observer_ = std::move(observer); }
  const FetchObserver& fetch_observer() const { return observer_; }

 private:
  std::string path_;
  std::unique_ptr<os::File> file_;
  DatabaseHeader header_;
  std::uint32_t page_count_ = 0;
  std::uint64_t file_size_ = 0;
  unsigned permissions_ = 0;
  std::vector<std::uint8_t> header_page_;  // unmasked page 0
  std::shared_ptr<const PageCodec> codec_;

  const std::uint8_t* stored_page(std::uint32_t number) const;
  std::uint32_t read_run(std::uint8_t* into, std::uint32_t first, std::uint32_t pages) const;
  void drop_damaged_key();
  // The runs of pages as stored (still encrypted), this handle's own or
  // shared; the last two it used are held here, so that most pages are
  // found without asking the store.
  std::shared_ptr<PageRuns> runs_;
  unsigned reader_ = 0;
  mutable std::vector<PageRuns::RunRef> held_;
  mutable std::uint32_t walk_end_ = 0;  // the page after the last run used
  FetchObserver observer_;
};

}  // namespace mervane::jet
