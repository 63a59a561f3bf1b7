#pragma once
// The file a compaction writes: created under a temporary name beside the
// destination (exclusively, so nothing is ever overwritten), filled page by
// page, flushed to disk, and moved to the destination's name only once it
// has been verified. Until then the destination name does not exist; on any
// failure, or when the object dies uncommitted, the temporary file is
// deleted. Pages after the header are encoded through the source's page
// codec, so that an encrypted database's copy is encrypted as it was. Pages are gathered in a window
// of page numbers and each stretch of consecutive ones written in one call;
// finish_writing() writes what is still held.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "jet/format/format.h"
#include "jet/format/page_codec.h"
#include "jet/os/file.h"
#include "jet/write/writeback_starter.h"

namespace mervane::jet {

class OutputFile {
 public:
  // Throws Failure 3204 when `destination` exists, 76 when its folder does
  // not; creates nothing.
  static void check_destination(const std::string& destination);
  // Checks the destination as above, then creates the temporary file;
  // throws 3051 when the folder cannot be written.
  // `mode`: the permission bits the file is created with (the caller's
  // umask applies), so that a copy of a private database is never more
  // open than its source.
  // `codec`: null for pages in the clear.
  OutputFile(const std::string& destination, std::uint32_t page_size, std::shared_ptr<const PageCodec> codec,
             unsigned mode);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& temporary_path() const { return temporary_; }

  // Writes `page` (plain bytes, page_size long) as page `number`, each page
  // once. Throws Failure 3035 when the disk is full, 3051 on other errors
  // (here or, for a page still held, in flush()).
  void write_page(std::uint32_t number, std::span<const std::uint8_t> page);
  bool written(std::uint32_t number) const { return number < written_.size() && written_[number]; }
  std::uint32_t pages_written() const { return count_; }

  // Writes the pages still held: from then on the file can be read back
  // whole through a handle of its own.
  void finish_writing();
  // Writes what is still held, flushes the file to disk and closes it. May
  // run on another thread once finish_writing() has.
  void flush();
  // Gives the verified file the destination's name. Throws 3204 when the
  // destination appeared meanwhile.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& what, std::error_code error) const;
  void open_window(std::uint32_t number);
  void write_held_window();

  std::string destination_;
  std::string temporary_;
  std::uint32_t page_size_;
  std::shared_ptr<const PageCodec> codec_;
  os::File file_;
  WritebackStarter writeback_{file_};
  bool committed_ = false;
  std::vector<bool> written_;
  std::uint32_t count_ = 0;
  // Pages not yet written, each in its place in a window of page numbers
  // that starts at held_first_.
  bool window_open_ = false;
  std::vector<std::uint8_t> held_;
  std::vector<bool> held_present_;
  std::uint32_t held_first_ = 0;
  std::size_t unsynced_ = 0;  // bytes written since disk writeback was last started
};

}  // namespace mervane::jet
