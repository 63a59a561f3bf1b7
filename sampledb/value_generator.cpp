// Value generator: see value_generator.h. splitmix64 over (seed, table,
// row, column, version) gives every cell its own independent stream.

#include "sampledb/value_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "jet/read/extended_date.h"
#include "sampledb/bloat.h"
#include "sampledb/relationship_layout.h"

namespace mervane::jet::sampledb {

namespace {

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::uint64_t hash_text(const std::string& s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
  return h;
}

// Sizes of the stream between min and max inclusive.
std::size_t pick_size(std::uint64_t r, std::size_t min, std::size_t max) {
  if (max <= min) return min;
  return min + static_cast<std::size_t>(r % (max - min + 1));
}

std::vector<std::uint8_t> random_bytes(std::uint64_t seed, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < length; i += 8) {
    std::uint64_t r = splitmix(state++);
    for (std::size_t j = 0; j < 8 && i + j < length; ++j) out[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  return out;
}

}  // namespace

std::string random_text(std::uint64_t seed, std::size_t length) {
  // Words of letters and digits between single spaces, as text usually is;
  // never a leading or trailing space, which text keys would trim.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out(length, 'x');
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint64_t r = splitmix(state++);
    bool space = i > 0 && i + 1 < length && out[i - 1] != ' ' && r % 7 == 0;
    out[i] = space ? ' ' : kLetters[(r >> 8) % (sizeof kLetters - 1)];
  }
  return out;
}

// Columns of this table that refer to the primary key of `table`, and how
// that table's values are made.
struct ValueGenerator::Reference {
  std::vector<std::size_t> columns;
  std::vector<std::size_t> key_columns;
  const TableSpec* table = nullptr;
  std::unique_ptr<ValueGenerator> generator;
};

ValueGenerator::ValueGenerator(const DatabaseSpec& database, std::size_t table_index)
    : ValueGenerator(database, table_index, true) {}

ValueGenerator::ValueGenerator(const DatabaseSpec& database, std::size_t table_index, bool follow_references)
    : database_(database),
      table_(database.tables.at(table_index)),
      table_seed_(splitmix(database.seed ^ hash_text(database.tables.at(table_index).name))),
      keyed_(table_.columns.size(), false),
      reference_of_(table_.columns.size(), nullptr) {
  for (const IndexSpec& index : table_.indexes) {
    if (!(index.unique || index.primary_key) || index.columns.size() != 1) continue;
    for (std::size_t c = 0; c < table_.columns.size(); ++c)
      if (table_.columns[c].name == index.columns[0]) keyed_[c] = true;
  }
  if (!follow_references || database.relationships.empty()) return;
  for (const Relationship& r : resolve_relationships(database)) {
    if (r.table != table_index) continue;
    Reference reference;
    reference.columns = r.columns;
    reference.key_columns = r.referenced_columns;
    reference.table = &database.tables[r.referenced_table];
    reference.generator.reset(new ValueGenerator(database, r.referenced_table, false));
    references_.push_back(std::move(reference));
  }
  for (const Reference& reference : references_)
    for (std::size_t c : reference.columns) reference_of_[c] = &reference;
}

ValueGenerator::~ValueGenerator() = default;

// One draw per row and relationship decides the whole referring tuple: a
// live row of the one side (a few probes past deleted ones), or null.
Value ValueGenerator::referring_cell(const Reference& reference, std::uint64_t row, std::size_t column) const {
  constexpr std::uint32_t kReferenceDraw = 0x7EF;
  constexpr std::uint64_t kProbes = 64;
  const std::size_t first = reference.columns.front();
  const std::uint64_t r = random(row, first, kReferenceDraw);
  const TableSpec& one = *reference.table;
  if (one.rows == 0 || static_cast<double>(splitmix(r) >> 11) / 9007199254740992.0 < table_.columns[first].null_share)
    return Value{};
  std::size_t at = 0;
  while (reference.columns[at] != column) ++at;
  const std::size_t key_column = reference.key_columns[at];
  for (std::uint64_t probe = 0; probe < std::min(kProbes, one.rows); ++probe) {
    const std::uint64_t candidate = (r + probe) % one.rows;
    if (row_fate(one, *reference.generator, candidate).deleted) continue;
    if (one.columns[key_column].added_at_row > candidate) return Value{};
    return one.values ? one.values(candidate)[key_column] : reference.generator->cell(candidate, key_column);
  }
  return Value{};
}

std::uint64_t ValueGenerator::random(std::uint64_t row, std::size_t column, std::uint32_t version) const {
  return splitmix(table_seed_ ^ splitmix(row * 0x100000001B3ULL + column * 0x9E37ULL + version * 0x51ED27ULL));
}

double ValueGenerator::chance(std::uint64_t row, std::uint32_t purpose) const {
  return static_cast<double>(random(row, 0xFFFF, 0xB10A7 + purpose) >> 11) / 9007199254740992.0;
}

std::vector<Value> ValueGenerator::row(std::uint64_t row, std::uint32_t version) const {
  std::vector<Value> values;
  values.reserve(table_.columns.size());
  for (std::size_t c = 0; c < table_.columns.size(); ++c) values.push_back(cell(row, c, version));
  return values;
}

Value ValueGenerator::cell(std::uint64_t row, std::size_t column, std::uint32_t version) const {
  if (reference_of_[column] != nullptr) return referring_cell(*reference_of_[column], row, column);
  const ColumnSpec& spec = table_.columns[column];
  // A complex column holds the number its row was handed: rows are
  // numbered from 1 in the order they are made.
  if (spec.type == ColumnType::Complex) {
    Value number;
    number.kind = ValueKind::Integer;
    number.integer = static_cast<std::int64_t>(row + 1);
    return number;
  }
  const std::uint64_t r = random(row, column, version);
  Value v;
  const bool keyed = keyed_[column];
  if (!keyed && spec.null_share > 0 &&
      static_cast<double>(splitmix(r) >> 11) / 9007199254740992.0 < spec.null_share) {
    return v;
  }
  const auto signed_in = [&](std::int64_t span) { return static_cast<std::int64_t>(r % (2 * span + 1)) - span; };
  switch (spec.type) {
    case ColumnType::Boolean: v.kind = ValueKind::Boolean; v.integer = static_cast<std::int64_t>(r & 1); break;
    case ColumnType::Byte: v.kind = ValueKind::Integer; v.integer = keyed ? static_cast<std::int64_t>(row % 256) : static_cast<std::int64_t>(r % 256); break;
    case ColumnType::Integer: v.kind = ValueKind::Integer; v.integer = keyed ? static_cast<std::int64_t>(row % 32768) : signed_in(32767); break;
    case ColumnType::Long: v.kind = ValueKind::Integer; v.integer = keyed ? static_cast<std::int64_t>(row + 1) : signed_in(2000000000); break;
    case ColumnType::BigInt: v.kind = ValueKind::Integer; v.integer = keyed ? static_cast<std::int64_t>(row + 1) : signed_in(4000000000000000000LL); break;
    case ColumnType::Money: v.kind = ValueKind::Money; v.integer = signed_in(100000000000LL); break;
    case ColumnType::Float: v.kind = ValueKind::Float; v.real = static_cast<float>(signed_in(1000000)) / 64.0f; break;
    case ColumnType::Double: v.kind = ValueKind::Double; v.real = static_cast<double>(signed_in(1000000000)) / 1024.0; break;
    case ColumnType::DateTime: {
      // Whole seconds before the creation date; keyed dates one minute apart.
      double seconds = keyed ? static_cast<double>(row) * 60.0 : static_cast<double>(r % (3650ULL * 86400ULL));
      v.kind = ValueKind::DateTime;
      v.real = std::floor(database_.created) - 3650.0 + seconds / 86400.0;
      break;
    }
    case ColumnType::Text: case ColumnType::Memo: {
      std::size_t max = spec.max_size > 0 ? spec.max_size : (spec.type == ColumnType::Text ? spec.length : 200);
      std::size_t min = spec.min_size > 0 ? spec.min_size : 1;
      v.kind = ValueKind::Text;
      if (keyed) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "K%010llu", static_cast<unsigned long long>(row));
        v.text = digits;
      } else {
        v.text = random_text(r, pick_size(splitmix(r ^ 1), min, max));
      }
      break;
    }
    case ColumnType::Binary: case ColumnType::Ole: {
      std::size_t max = spec.max_size > 0 ? spec.max_size : (spec.type == ColumnType::Binary ? spec.length : 1000);
      v.kind = ValueKind::Binary;
      v.bytes = random_bytes(r, pick_size(splitmix(r ^ 1), spec.min_size > 0 ? spec.min_size : 1, max));
      break;
    }
    case ColumnType::Guid: v.kind = ValueKind::Guid; v.bytes = random_bytes(r, 16); break;
    case ColumnType::DateTimeExtended: {
      // Within ten years before the creation date, to the 100 ns.
      constexpr long long kDaysTo1899_12_30 = 693593;  // from 0001-01-01
      const long long days = kDaysTo1899_12_30 + static_cast<long long>(std::floor(database_.created)) -
                             static_cast<long long>(r % 3650);
      char stored[48];
      std::snprintf(stored, sizeof stored, "%019lld:%012lld%07lld:7", days, static_cast<long long>((r >> 12) % 86400),
                    static_cast<long long>((r >> 30) % 10000000));
      v.bytes.assign(stored, stored + 41);
      v.bytes.push_back(0);
      v.kind = ValueKind::Text;
      v.text = extended_date_text(v.bytes).value_or("");
      break;
    }
    default: break;
  }
  return v;
}

}  // namespace mervane::jet::sampledb
