// Index keys computed from values: see index_key.h.

#include "jet/key/index_key.h"

#include <algorithm>

#include "jet/format/page_file.h"
#include "jet/key/text_key.h"
#include "jet/key/text_units.h"
#include "jet/key/value_keys.h"

namespace mervane::jet {
namespace {

using collation::TextSortOrder;

// Flipped for a descending column these become 0x80 and 0xFF, so nulls come first in an ascending
// index and last in a descending one.
constexpr std::uint8_t kAscendingValue = 0x7F;
constexpr std::uint8_t kAscendingNull = 0x00;
// Yes/No has no null in a key: a missing value is No.
constexpr std::uint8_t kAscendingYes = 0x00;
// Yes has the smaller byte, so an ascending index puts Yes before No.
constexpr std::uint8_t kAscendingNo = 0xFF;
constexpr std::uint8_t kTextEnd = 0x00;

// Inverting every byte reverses how two keys compare. Only bytes from `start` on change, because
// the parts of earlier columns are already in the same vector and may run in the other direction.
void complement_from(std::vector<std::uint8_t>& key, std::size_t start) {
  for (std::size_t i = start; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(~key[i]);
}

// Conversion comes before any write, so a failure leaves the key as it was. A descending body is
// only inverted, its last byte included, with no extra end byte as Jet 4 has: a body ending in
// 0x00 then ends in 0xFF.
bool append_jet3_text(bool ascending, bool approximate, const std::string& text, std::vector<std::uint8_t>& key) {
  std::optional<std::vector<std::uint8_t>> bytes =
      approximate ? collation::cp1252_bytes_lossy(text) : collation::cp1252_bytes(text);
  if (!bytes) return false;
  collation::trim_for_key(*bytes);
  const std::size_t start = key.size();
  collation::append_general97_text(*bytes, key);
  if (!ascending) complement_from(key, start);
  return true;
}

bool append_jet4_text(TextSortOrder order, bool ascending, bool approximate, bool letters_apart, const std::string& text,
                      std::vector<std::uint8_t>& key) {
  std::optional<std::vector<std::uint16_t>> units = collation::utf16_units(text);
  if (!units) return false;
  collation::trim_for_key(*units);
  const std::size_t start = key.size();
  // `approximate` is passed as skip_unknown: units outside the order then take General weights or
  // are dropped. Without it the first such unit fails the call before the builder writes anything
  // to `key`.
  if (!collation::append_general_text(order, *units, key, approximate, letters_apart)) return false;
  // Jet 4 complements the whole ascending body, its end byte included, and
  // ends the descending body with one more end byte.
  if (!ascending) {
    // Empty text shows the steps: its ascending body is 01 00, inverted it is FE FF, and the added
    // end byte makes it FE FF 00. The end byte must be pushed after the inversion, or it would be
    // inverted too.
    complement_from(key, start);
    key.push_back(kTextEnd);
  }
  return true;
}

bool append_text(const KeyContext& context, const Column& column, bool ascending, const std::string& text,
                 std::vector<std::uint8_t>& key) {
  TextSortOrder order = collation::text_sort_order(context, column);
  if (order == TextSortOrder::Unsupported && context.approximate)
    order = context.version == JetVersion::Jet3 ? TextSortOrder::General97 : collation::general_order_of(context);
  const bool approximate = context.approximate;
  switch (order) {
    case TextSortOrder::General97: return append_jet3_text(ascending, approximate, text, key);
    case TextSortOrder::General:
    case TextSortOrder::GeneralBasicLatin:
    case TextSortOrder::General2010:
      return append_jet4_text(order, ascending, approximate, context.letters_apart, text, key);
    case TextSortOrder::Unsupported: break;
  }
  return false;
}

// Appends the value's body in the column's direction; false when the value
// does not fit the column's type, or the engine does not index the type.
bool append_body(const KeyContext& context, const Column& column, bool ascending, const Value& value,
                 std::vector<std::uint8_t>& key) {
  const std::size_t start = key.size();
  auto fixed = [&](ValueKind kind, auto append) {
    if (value.kind != kind) return false;
    append();
    if (!ascending) complement_from(key, start);
    return true;
  };
  switch (column.type) {
    case ColumnType::Byte:
      return fixed(ValueKind::Integer, [&] { key.push_back(static_cast<std::uint8_t>(value.integer)); });
    case ColumnType::Integer:
      return fixed(ValueKind::Integer, [&] { collation::append_signed_key(value.integer, 2, key); });
    case ColumnType::Long:
    case ColumnType::Complex:
      return fixed(ValueKind::Integer, [&] { collation::append_signed_key(value.integer, 4, key); });
    case ColumnType::BigInt:
      return fixed(ValueKind::Integer, [&] { collation::append_signed_key(value.integer, 8, key); });
    case ColumnType::Money:
      return fixed(ValueKind::Money, [&] { collation::append_signed_key(value.integer, 8, key); });
    case ColumnType::Float:
      return fixed(ValueKind::Float, [&] { collation::append_float_key(static_cast<float>(value.real), key); });
    case ColumnType::Double:
      return fixed(ValueKind::Double, [&] { collation::append_double_key(value.real, key); });
    case ColumnType::DateTime:
      return fixed(ValueKind::DateTime, [&] { collation::append_double_key(value.real, key); });
    case ColumnType::Numeric:
      if (value.kind != ValueKind::Numeric || value.bytes.size() != 16) return false;
      collation::append_numeric_key(value.negative, value.bytes, ascending, key);
      return true;
    case ColumnType::Guid:
      if (value.kind != ValueKind::Guid || value.bytes.size() != 16) return false;
      collation::append_binary_key(collation::guid_in_printed_order(std::span<const std::uint8_t, 16>(value.bytes.data(), 16)), ascending, key);
      return true;
    case ColumnType::Binary:
      if (value.kind != ValueKind::Binary) return false;
      collation::append_binary_key(value.bytes, ascending, key);
      return true;
    case ColumnType::Text:
    case ColumnType::Memo:
      return value.kind == ValueKind::Text && append_text(context, column, ascending, value.text, key);
    case ColumnType::DateTimeExtended:
      // Its stored digits sort as the date does: keyed as binary.
      if (value.kind != ValueKind::Text || value.bytes.empty()) return false;
      collation::append_binary_key(value.bytes, ascending, key);
      return true;
    default:
      // A column of a kind no reader knows (ACE): a repair keys its bytes
      // as binary, so that the row keeps a place in the index.
      if (!context.approximate || value.kind != ValueKind::Raw || known_column_type(column.raw_type)) return false;
      collation::append_binary_key(value.bytes, ascending, key);
      return true;
  }
}

}  // namespace

bool key_depends_on_letters_apart(const KeyContext& context, const Value& value) {
  if (context.version != JetVersion::Jet4 || value.kind != ValueKind::Text) return false;
  if (std::all_of(value.text.begin(), value.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return false;
  const std::optional<std::vector<std::uint16_t>> units = collation::utf16_units(value.text);
  return units && collation::sorts_as_several_letters(collation::general_order_of(context), *units);
}

KeyContext KeyContext::of(const DatabaseHeader& header) {
  // The fields are filled by position, so their order in KeyContext matters. `approximate` and
  // `letters_apart` stay false until a caller sets them.
  return KeyContext{header.version, header.sort_order, header.code_page};
}

bool append_key_part(const KeyContext& context, const Column& column, bool ascending, const Value& value,
                     std::vector<std::uint8_t>& key) {
  // XOR with 0xFF inverts the flag bytes of a descending column, and XOR with 0x00 leaves them
  // alone.
  const auto flip = static_cast<std::uint8_t>(ascending ? 0x00 : 0xFF);
  if (column.type == ColumnType::Boolean) {
    if (value.kind != ValueKind::Boolean && value.kind != ValueKind::Null) return false;
    // Null falls through to No, so ascending it gives 7F FF, the same as a stored No, and
    // descending 80 00.
    const bool yes = value.kind == ValueKind::Boolean && value.integer != 0;
    key.push_back(kAscendingValue ^ flip);
    key.push_back((yes ? kAscendingYes : kAscendingNo) ^ flip);
    return true;
  }
  if (value.kind == ValueKind::Null) {
    // A null part is this one byte, with no body after it.
    key.push_back(kAscendingNull ^ flip);
    return true;
  }
  const std::size_t start = key.size();
  key.push_back(kAscendingValue ^ flip);
  if (append_body(context, column, ascending, value, key)) return true;
  // Takes back the flag byte, and whatever the body had added, so that a refused value leaves the
  // key unchanged.
  key.resize(start);
  return false;
}

std::optional<std::vector<std::uint8_t>> index_key(const KeyContext& context, const TableDef& table,
                                                   const RealIndex& index, const std::vector<Value>& values) {
  std::vector<std::uint8_t> key;
  if (!index_key_into(context, table, index, values, key)) return std::nullopt;
  return key;
}

bool index_key_into(const KeyContext& context, const TableDef& table, const RealIndex& index,
                    const std::vector<Value>& values, std::vector<std::uint8_t>& key) {
  key.clear();
  for (const IndexColumn& part : index.columns) {
    // Columns are matched by number, not by place in the table. The place found, `at`, then also
    // selects the row's value.
    std::size_t at = 0;
    while (at < table.columns.size() && table.columns[at].number != part.column_number) ++at;
    if (at == table.columns.size() || at >= values.size()) {
      if (!context.approximate) return false;
      // The type only has to be other than Boolean, which would write a null as a two-byte No
      // instead of the single null byte.
      Column missing;
      missing.type = ColumnType::Long;
      if (!append_key_part(context, missing, part.ascending, Value{}, key)) return false;
      continue;
    }
    // Parts already appended stay in `key` on failure, which is why its content is then undefined.
    if (!append_key_part(context, table.columns[at], part.ascending, values[at], key)) return false;
  }
  return true;
}

}  // namespace mervane::jet

namespace mervane::jet {
namespace {

// How many of the index's columns hold null in the row (columns the table
// does not have count as null).
std::size_t null_parts(const TableDef& table, const RealIndex& index, const std::vector<Value>& values) {
  std::size_t nulls = 0;
  for (const IndexColumn& part : index.columns) {
    std::size_t at = 0;
    while (at < table.columns.size() && table.columns[at].number != part.column_number) ++at;
    // A null Yes/No value counts as null here, although its key part reads as No.
    if (at >= table.columns.size() || at >= values.size() || values[at].kind == ValueKind::Null) ++nulls;
  }
  return nulls;
}

}  // namespace

bool index_holds_row(const TableDef& table, const RealIndex& index, const std::vector<Value>& values) {
  if (!(index.flags & index_flag::kIgnoreNulls)) return true;
  // With two key columns, one null still gives an entry (1 < 2), while two nulls give none.
  return null_parts(table, index, values) < index.columns.size();
}

bool key_has_no_null(const TableDef& table, const RealIndex& index, const std::vector<Value>& values) {
  return null_parts(table, index, values) == 0;
}

}  // namespace mervane::jet
