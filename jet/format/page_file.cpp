// Page-level read access: the header page decides the format; every later
// read is checked against the number of whole pages in the file.
#include "jet/format/page_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/failure.h"
#include "jet/format/database_password.h"
#include "jet/format/header_page.h"
#include "jet/format/rc4.h"
#include "jet/os/file.h"

namespace mervane::jet {
namespace {

Failure not_a_database(const std::string& why) {
  return Failure(errnum::kJetUnrecognised, "Unrecognized database format: " + why +
                                                " Choose a Jet 3 (Access 97) or Jet 4 (Access 2000-2003) .mdb file, or an ACE "
                                                "(Access 2007-2019) .accdb file.");
}

// A run holds this many pages; a handle of its own keeps this many runs
// and holds on to the last few it used (the store's least recently used
// one is refilled). A walk that jumps elsewhere (a long value, an index
// page) keeps the run of the walk it interrupts.
constexpr std::uint32_t kRunPages = 16;
// A read that carries on at most a run beyond where the last one ended (a
// walk up the file) takes this many: fewer calls into the system, whose
// cost per call is what a long walk pays most for after the copying.
constexpr std::uint32_t kWalkRunPages = 64;
constexpr std::size_t kRunCount = 4;
constexpr std::size_t kHeldRuns = 2;

// A read the system refuses is tried this many times in all, by every
// reader alike: a fault that clears at once is no reason to stop, and one
// that does not is the disk's or the network's, never the file's.
constexpr int kReadAttempts = 2;

// Every read lies inside the length the file had when it was opened, so a
// read that ends early is a fault as much as one the system refuses: both
// throw IoFailure, never damage.
void read_fully(const os::File& file, std::uint64_t offset, std::uint8_t* out, std::size_t length,
                const std::string& path) {
  std::error_code ec;
  for (int attempt = 1;; ++attempt) {
    ec.clear();
    const std::size_t got = file.read_at(offset, out, length, ec);
    if (!ec && got == length) return;
    if (attempt < kReadAttempts) continue;
    if (ec) throw IoFailure(ec, path, offset, "Could not read " + std::to_string(length) + " bytes of");
    throw IoFailure(IoFailure::ended_early(), path, offset + got,
                    "The file ended early, inside the length it had when it was opened, reading " +
                        std::to_string(length) + " bytes of");
  }
}

// Every page the engine writes after the header begins with its type and
// the byte 1; page 2 is the catalog's definition in every Jet 3 and Jet 4
// file.
bool starts_like_a_page(const std::uint8_t* page) {
  return page[0] >= page_type::kData && page[0] <= page_type::kUsageMap && page[1] == page_type::kSecondByte;
}
bool starts_like_catalog_definition(const std::uint8_t* page) {
  return page[0] == page_type::kTableDef && page[1] == page_type::kSecondByte;
}

template <std::size_t N>
bool begins_with(const std::uint8_t* page0, std::size_t size, const char (&engine_name)[N]) {
  return size >= header::kEngineName + N && page0[0] == page_type::kHeader &&
         std::memcmp(page0 + header::kEngineName, engine_name, N) == 0;
}

bool begins_with_engine_name(const std::uint8_t* page0, std::size_t size) {
  return begins_with(page0, size, header::kJetEngineName) || begins_with(page0, size, header::kAceEngineName);
}

// The catalog (MSysObjects) has these columns in every Jet 3 and Jet 4 file.
constexpr std::uint16_t kCatalogColumns = 17;

// The sort order (and, in Jet 3, the code page) of the catalog's first text
// column: the database's own, which the engine gives its system tables.
void take_catalog_collation(const std::uint8_t* def, std::uint32_t size, const tdef::Layout& l, DatabaseHeader& h) {
  const std::uint32_t real_indexes = get_u32(def + l.real_index_count);
  const std::uint16_t columns = get_u16(def + l.column_count);
  if (real_indexes > tdef::kMaxIndexes) return;
  const std::size_t start = l.real_index_stats + real_indexes * l.real_index_stats_size;
  for (std::size_t i = 0; i < columns; ++i) {
    const std::size_t at = start + i * l.column_size;
    if (at + l.column_size > size) return;
    if (def[at + l.col_type] != static_cast<std::uint8_t>(ColumnType::Text)) continue;
    const std::uint16_t sort_order = get_u16(def + at + l.col_sort_order);
    if (sort_order == 0) continue;
    h.sort_order = sort_order;
    if (h.version == JetVersion::Jet4)
      h.sort_order |= static_cast<std::uint32_t>(def[at + tdef::kJet4ColumnSortVersion]) << 24;
    if (h.version == JetVersion::Jet3 && get_u16(def + at + l.col_code_page) != 0)
      h.code_page = get_u16(def + at + l.col_code_page);
    return;
  }
}

// A file whose first page is no Jet header but whose page 2, at one of the
// two page sizes and at no other, is the definition of a system table of at
// least the catalog's columns (no other system table has as many): a Jet
// file whose header was destroyed (zeroed, overwritten, perhaps with the
// global usage map after it), not another kind of file. Its pages are read
// as stored: an encrypted file's key went with its header, and its page 2
// shows none of these marks.
std::optional<DatabaseHeader> header_shown_by_catalog(const os::File& file, std::uint64_t file_size,
                                                      const std::string& path) {
  std::optional<DatabaseHeader> found;
  for (JetVersion version : {JetVersion::Jet3, JetVersion::Jet4}) {
    const std::uint32_t size = page_size_of(version);
    if (file_size < std::uint64_t{3} * size) continue;
    std::vector<std::uint8_t> page(size);
    read_fully(file, std::uint64_t{kCatalogTableDefPage} * size, page.data(), page.size(), path);
    const std::uint8_t* def = page.data();
    const tdef::Layout& l = version == JetVersion::Jet3 ? tdef::kJet3 : tdef::kJet4;
    const std::uint16_t columns = get_u16(def + l.column_count);
    if (!starts_like_catalog_definition(def) || def[l.table_type] != tdef::kSystemTable || columns < kCatalogColumns ||
        columns > tdef::kMaxColumns)
      continue;
    if (found) return std::nullopt;
    DatabaseHeader h;
    h.version = version;
    h.page_size = size;
    h.sort_order = kGeneralSortOrderId;
    h.code_page = kWindows1252;
    h.rebuilt = true;
    take_catalog_collation(def, size, l, h);
    found = h;
  }
  return found;
}

}  // namespace

DatabaseHeader read_database_header(const os::File& file, std::uint64_t file_size, const std::string& path) {
  if (file_size < kJet3PageSize) throw not_a_database("'" + path + "' is too short to be a database.");
  std::vector<std::uint8_t> first(kJet3PageSize);
  read_fully(file, 0, first.data(), first.size(), path);
  if (!begins_with_engine_name(first.data(), first.size())) {
    if (std::optional<DatabaseHeader> shown = header_shown_by_catalog(file, file_size, path)) return *shown;
  }
  return decode_header(first.data(), first.size());
}

DatabaseHeader decode_header(const std::uint8_t* page0, std::size_t size) {
  if (size < header::kMaskStart + header::kMaskLengthJet4)
    throw not_a_database("the file is too short to hold a database header.");
  if (!begins_with_engine_name(page0, size))
    throw not_a_database("the file does not begin with a Jet database header.");
  DatabaseHeader h;
  const std::uint8_t version = page0[header::kVersion];
  const bool ace = begins_with(page0, size, header::kAceEngineName);
  if (!ace && version == 0) {
    h.version = JetVersion::Jet3;
  } else if (!ace && version == 1) {
    h.version = JetVersion::Jet4;
  } else if (ace && header::is_ace_version(version)) {
    // ACE keeps Jet 4's pages and layouts; what it adds lives in column
    // kinds and system tables, not in the page structure.
    h.version = JetVersion::Jet4;
    h.ace_version = version;
  } else {
    throw not_a_database(std::string(ace ? "the file is an ACE" : "the file is a Jet") + " database of version code " + std::to_string(version) +
                         ", which this engine does not read.");
  }
  h.page_size = page_size_of(h.version);
  std::uint8_t masked[header::kMaskLengthJet4];
  std::size_t mask_length = h.version == JetVersion::Jet3 ? header::kMaskLengthJet3 : header::kMaskLengthJet4;
  std::memcpy(masked, page0 + header::kMaskStart, mask_length);
  rc4_apply(header::kMaskKey, sizeof header::kMaskKey, masked, mask_length);
  auto at = [&](std::size_t offset) { return masked + (offset - header::kMaskStart); };
  h.code_page = get_u16(at(header::kCodePage));
  h.database_key = get_u32(at(header::kDatabaseKey));
  h.sort_order = h.version == JetVersion::Jet3 ? get_u16(at(header::kSortOrderJet3)) : get_u32(at(header::kSortOrderJet4));
  return h;
}

PageFile::PageFile(const std::string& path) : path_(path), file_(std::make_unique<os::File>()) {
  std::error_code ec;
  *file_ = os::File::open_existing(path, os::File::Access::Read, ec);
  if (ec == os::not_a_regular_file())
    throw Failure(errnum::kJetCannotOpen, "'" + path + "' is not a regular file (a folder, a pipe or a device); "
                                          "choose a database file.");
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    throw Failure(errnum::kJetNotFound, "Could not find the database file '" + path + "'. Check the path.");
  if (ec) throw Failure(errnum::kJetCannotOpen, "Could not open the database file '" + path + "': " + ec.message() + ".");
  file_size_ = file_->size(ec);
  if (!ec) permissions_ = file_->permissions(ec);
  if (ec) throw Failure(errnum::kJetCannotOpen, "Could not examine the database file '" + path + "': " + ec.message() + ".");
  header_ = read_database_header(*file_, file_size_, path);
  if (file_size_ < header_.page_size) throw not_a_database("'" + path + "' is too short to be a database.");
  page_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(file_size_ / header_.page_size, 0xFFFFFF));
  // Page 0 as stored, even where it is no header: what a compaction writes
  // in its place is the salvage plan's to say.
  header_page_.resize(header_.page_size);
  read_fully(*file_, 0, header_page_.data(), header_page_.size(), path);
  std::size_t mask_length = header_.version == JetVersion::Jet3 ? header::kMaskLengthJet3 : header::kMaskLengthJet4;
  rc4_apply(header::kMaskKey, sizeof header::kMaskKey, header_page_.data() + header::kMaskStart, mask_length);
  if (header_.encrypted()) drop_damaged_key();
  // An ACE file names a key when Access encrypted it under a database
  // password (Office encryption, described after the header's masked
  // stretch): its pages are then not RC4 under the key, and nothing reads
  // without the password. Guessing at them would "repair" it into noise.
  if (header_.encrypted())
    codec_ = header_.ace() ? unlock_encrypted_ace(header_page_, header_.database_key, path)
                           : make_database_key_codec(header_.database_key);
  // An encrypted file's runs hold its pages as stored, which show nothing.
  runs_ = std::make_shared<PageRuns>(kWalkRunPages, header_.page_size, codec_ == nullptr);
  reader_ = runs_->join(kRunCount);
}

// The key sits in the header's masked stretch, where one garbled byte makes
// a plain file look encrypted and every page after the header read as noise.
// The first pages tell the two apart: every page the engine wrote begins
// with its type (1 to 5) and the byte 1. When no page among them reads so
// decrypted while some do as stored, the pages are in the clear and the
// key is damage. In a truly encrypted file RC4 output begins so once in
// 65,536 pages, so a damaged page there cannot pass as plain, and one
// sound page keeps the key.
void PageFile::drop_damaged_key() {
  constexpr std::uint32_t kSampledPages = 32;
  const std::uint32_t size = header_.page_size;
  const std::uint32_t last = std::min(page_count_ - 1, kSampledPages);
  if (last == 0) return;
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(size) * last);
  read_fully(*file_, size, stored.data(), stored.size(), path_);
  int plain = 0, decrypted = 0;
  for (std::uint32_t number = 1; number <= last; ++number) {
    std::uint8_t* page = stored.data() + static_cast<std::size_t>(number - 1) * size;
    plain += starts_like_a_page(page);
    std::uint8_t key[4];
    put_u32(key, header_.database_key ^ number);
    rc4_apply(key, sizeof key, page, size);
    decrypted += starts_like_a_page(page);
  }
  if (decrypted > 0 || plain == 0) return;
  header_.database_key = 0;
  header_.database_key_damaged = true;
}

PageFile::~PageFile() {
  held_.clear();
  if (runs_) runs_->leave(reader_, kRunCount);
}

void PageFile::read_alongside(const PageFile& other) {
  if (other.runs_ == runs_) return;
  held_.clear();
  runs_->leave(reader_, kRunCount);
  runs_ = other.runs_;
  reader_ = runs_->join(kRunCount);
  walk_end_ = 0;
}

void PageFile::read_alone() {
  held_.clear();
  runs_->leave(reader_, kRunCount);
  runs_ = std::make_shared<PageRuns>(kWalkRunPages, header_.page_size, codec_ == nullptr);
  reader_ = runs_->join(kRunCount);
  walk_end_ = 0;
}

bool PageFile::same_file_as(const PageFile& other) const {
  std::error_code mine, theirs;
  const os::FileIdentity a = file_->identity(mine);
  const os::FileIdentity b = other.file_->identity(theirs);
  return !mine && !theirs && a == b;
}

void PageFile::read_page(std::uint32_t number, std::vector<std::uint8_t>& out) const {
  if (number >= page_count_)
    throw Failure(errnum::kJetCorrupt, "The database refers to page " + std::to_string(number) +
                                           ", but the file has only " + std::to_string(page_count_) + " pages.");
  if (number == 0) {
    out.assign(header_page_.begin(), header_page_.end());
    return;
  }
  // Copied in, not zeroed first: a buffer that grows is only ever written.
  const std::uint8_t* stored = stored_page(number);
  out.assign(stored, stored + header_.page_size);
  if (codec_) codec_->decode(number, out);
}

const std::uint8_t* PageFile::stored_page(std::uint32_t number) const {
  for (std::size_t i = 0; i < held_.size(); ++i) {
    const PageRuns::Run& run = *held_[i];
    if (number - run.first < run.pages && number >= run.first) {
      if (i != 0) std::swap(held_[0], held_[i]);  // the most recent first
      return run.bytes.get() + static_cast<std::size_t>(number - run.first) * header_.page_size;
    }
  }
  const bool walks_on = number >= walk_end_ && number - walk_end_ < kRunPages;
  bool taken = false;
  PageRuns::RunRef run = runs_->run_holding(
      reader_, number, walks_on ? kWalkRunPages : kRunPages, page_count_,
      [this](std::uint8_t* into, std::uint32_t first, std::uint32_t pages) { return read_run(into, first, pages); },
      taken);
  walk_end_ = run->first + run->pages;
  // A run another handle read counts as fetched by this one too: each
  // walk tells how far it got.
  if (taken && observer_) observer_(run->pages);
  if (held_.size() < kHeldRuns) held_.emplace_back();
  std::rotate(held_.rbegin(), held_.rbegin() + 1, held_.rend());  // the oldest to the front, then replaced
  held_[0] = std::move(run);
  const PageRuns::Run& now = *held_[0];
  return now.bytes.get() + static_cast<std::size_t>(number - now.first) * header_.page_size;
}

std::uint32_t PageFile::read_run(std::uint8_t* into, std::uint32_t first, std::uint32_t pages) const {
  const std::uint64_t offset = static_cast<std::uint64_t>(first) * header_.page_size;
  try {
    read_fully(*file_, offset, into, static_cast<std::size_t>(pages) * header_.page_size, path_);
    return pages;
  } catch (const IoFailure&) {
    if (pages == 1) throw;
    // A page after the one asked for may be unreadable; only that one counts
    // here, and its own read fails the run if it fails too.
    read_fully(*file_, offset, into, header_.page_size, path_);
    return 1;
  }
}

std::vector<std::uint8_t> PageFile::read_page(std::uint32_t number) const {
  std::vector<std::uint8_t> out;
  read_page(number, out);
  return out;
}

bool PageFile::is_long_value_page(std::uint32_t number) const {
  if (number != 0 && number < page_count_)
    if (const std::optional<bool> noted = runs_->long_value_page(number)) return *noted;
  const std::vector<std::uint8_t> page = read_page(number);
  return page[0] == page_type::kData &&
         std::equal(std::begin(data_page::kLvalMagic), std::end(data_page::kLvalMagic), page.begin() + data_page::kTableDefPage);
}

}  // namespace mervane::jet
