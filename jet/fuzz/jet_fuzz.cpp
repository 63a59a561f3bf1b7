// Fuzz target. An input that begins like a Jet or ACE header is a whole database:
// it goes into an in-memory file, through the integrity check, which walks
// every structure (its tables shared between two threads, and on one thread
// where it finds anything), through the search for deleted rows, and
// through a compaction (into a folder of this process's own), whose copy
// starts under the plan of a sound file before the check has judged it. Any other input picks a parser with its first byte
// (table definition, data page and rows, index page, usage-map row, text)
// and feeds it the rest. The only acceptable way to fail is Failure.
// Where libcrypto is built in, an encrypted ACE input is unlocked with the
// password "password": its description of the encryption is parsed and
// its verifier checked like any other input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/failure.h"
#include "jet/read/database_file.h"
#include "jet/check/integrity_check.h"
#include "jet/compact/compact_database.h"
#include "jet/recover/deleted_rows.h"
#include "jet/read/page_readers.h"
#include "jet/format/text_codec.h"
#include "jet/query/value_text.h"
#include "jet/format/database_password.h"
#ifdef MERVANE_HAVE_LIBCRYPTO
#include "jet/crypto/libcrypto_cryptography.h"
#endif

namespace {

using namespace mervane;
using namespace mervane::jet;

void unlock_with_a_password() {
#ifdef MERVANE_HAVE_LIBCRYPTO
  static const bool installed = [] {
    install_cryptography(libcrypto_cryptography());
    static const PasswordScope scope(
        {[](const std::string&) { return std::optional<Secret>(Secret(std::string("password"))); }, ""});
    return true;
  }();
  (void)installed;
#endif
}

void whole_file(const std::uint8_t* data, std::size_t size) {
  unlock_with_a_password();
  const int fd = ::memfd_create("jet-fuzz", 0);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    DatabaseFile db(path);
    // The check shared between threads, and again on one wherever it
    // finds anything: both walks meet every input.
    check_integrity_on_threads(db, 2);
  } catch (const Failure&) {
  }
  try {
    // The search for deleted rows reads what every other reader skips.
    DatabaseFile db(path);
    find_deleted_rows(db);
  } catch (const Failure&) {
  }
  // One folder for the process's life, removed when it exits (the fork mode
  // runs many processes, which would otherwise leave one each).
  static const std::string folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "jet-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return std::string();
    // A copy that outlives the static itself, which is gone before the
    // handler runs.
    static const std::string* const removed_at_exit = new std::string(name);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*removed_at_exit, ignored);
    });
    return name;
  }();
  if (!folder.empty()) {
    const std::string compacted = folder + "/compacted.mdb";
    try {
      compact_database(path, compacted);
    } catch (const Failure&) {
    }
    std::filesystem::remove(compacted);
  }
  ::close(fd);
}

// A table of one column of each kind, as rows are cracked against it.
TableDef sample_table() {
  TableDef t;
  const ColumnType types[] = {ColumnType::Boolean, ColumnType::Long, ColumnType::Double, ColumnType::Numeric,
                              ColumnType::Text, ColumnType::Binary, ColumnType::Guid, ColumnType::DateTime};
  std::uint16_t fixed = 0, var = 0, number = 0;
  for (ColumnType type : types) {
    Column c;
    c.type = type;
    c.number = number++;
    c.name = "c" + std::to_string(c.number);
    const bool variable = type == ColumnType::Text || type == ColumnType::Binary;
    c.flags = variable ? 0 : column_flag::kFixed;
    c.length = type == ColumnType::Numeric ? 17 : type == ColumnType::Guid ? 16 : 8;
    if (variable) {
      c.var_index = var++;
    } else if (type != ColumnType::Boolean) {
      c.fixed_offset = fixed;
      fixed = static_cast<std::uint16_t>(fixed + c.length);
    }
    t.columns.push_back(c);
  }
  t.var_column_slots = var;
  return t;
}

void rows_of_page(JetVersion version, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> page(page_size_of(version), 0);
  std::memcpy(page.data(), bytes.data(), std::min(bytes.size(), page.size()));
  page[0] = page_type::kData;
  static const TableDef table = sample_table();
  for (const RowSlot& slot : read_row_slots(version, page, 1)) {
    const std::span<const std::uint8_t> row(page.data() + slot.start, slot.end - slot.start);
    try {
      const std::vector<Field> fields = crack_row(version, table, row);
      for (std::size_t i = 0; i < fields.size(); ++i) value_to_text(decode_field(version, table.columns[i], fields[i]));
    } catch (const Failure&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 0x20 && data[0] == 0 &&
      (std::memcmp(data + header::kEngineName, header::kJetEngineName, 15) == 0 ||
       std::memcmp(data + header::kEngineName, header::kAceEngineName, 15) == 0)) {
    whole_file(data, size);
    return 0;
  }
  if (size < 2) return 0;
  const JetVersion version = (data[0] & 0x80) ? JetVersion::Jet4 : JetVersion::Jet3;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  try {
    switch (data[0] & 0x7F) {
      case 0: parse_table_def(version, 2, rest); break;
      case 1: rows_of_page(version, rest); break;
      case 2: {
        std::vector<std::uint8_t> page(page_size_of(version), 0);
        std::memcpy(page.data(), rest.data(), std::min(rest.size(), page.size()));
        page[0] = rest[0] & 1 ? page_type::kIndexNode : page_type::kIndexLeaf;
        parse_index_page(version, page, 1);
        break;
      }
      case 3: {
        const ParsedUsageMap map = parse_usage_map_row(rest);
        std::vector<std::uint32_t> pages;
        append_bitmap_pages(map.bitmap, map.start_page, pages);
        break;
      }
      default: decode_text(version, rest.data(), rest.size()); break;
    }
  } catch (const Failure&) {
  }
  return 0;
}
