// Compaction digests: see compaction_digest.h. The digest mixes eight bytes
// at a time; it only has to tell apart a faithful copy from a faulty one.

#include "jet/compact/compaction_digest.h"

#include <cstring>

#include "jet/read/page_readers.h"

namespace mervane::jet {

void SequenceDigest::add(std::span<const std::uint8_t> bytes) {
  mix(bytes.size());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    mix(word);
  }
  if (i < bytes.size()) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    mix(tail);
  }
}

void add_row(SequenceDigest& digest, const DatabaseFile& file, const TableDef& table,
             std::span<const std::uint8_t> row, std::uint32_t data_pointer) {
  digest.add(data_pointer);
  const std::vector<Field> fields = crack_row(file.version(), table, row);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    digest.add(field.present ? 1 : 0);
    if (!field.present) continue;
    if (table.columns[i].long_value()) {
      digest.add(file.read_long_value(field.bytes));
    } else {
      digest.add(field.bytes);
    }
  }
  digest.end_element();
}

void add_index_entry(SequenceDigest& digest, std::span<const std::uint8_t> key, std::uint32_t data_pointer) {
  digest.add(key);
  digest.add(data_pointer);
  digest.end_element();
}

}  // namespace mervane::jet
