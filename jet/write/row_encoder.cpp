// Row encoder: see row_encoder.h.

#include "jet/write/row_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/failure.h"
#include "jet/write/text_encoder.h"

namespace mervane::jet {

namespace {

// A Date/Time Extended value's stored text (jet/read/extended_date.h).
constexpr std::size_t kExtendedDateBytes = 42;

// Builds the bytes of one row from its column values, front to back in a single growing buffer.
// encode_row places the fixed columns first, then appends the variable ones, noting where each
// starts; those positions feed the version's tail helper, so the tail can only follow the last
// value. encode_value turns a single value into bytes, while long values go through the caller's
// callback instead. No state is kept between calls, and a value its column cannot take ends the
// call with a Failure.
[[noreturn]] void unsupported(const Column& column, const std::string& why) {
  throw Failure(errnum::kJetSyntax, "Column \"" + column.name + "\": " + why + ".");
}

// Appends the low `bytes` bytes of `v`, lowest first, whatever the host's byte order: 0x0102 in
// two bytes becomes 02 01. Higher bits are dropped, which lets a negative integer cast to 64 bits
// come out right at a smaller width.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Jet 4 keeps the variable table in 16-bit offsets.
void append_jet4_tail(std::vector<std::uint8_t>& row, const std::vector<std::size_t>& offsets) {
  // The table is written backwards, so the end-of-data offset comes first and slot 0 sits next to
  // the count. That end entry is no column, hence the count of size - 1.
  for (std::size_t i = offsets.size(); i-- > 0;) put_le(row, offsets[i], 2);
  put_le(row, offsets.size() - 1, 2);
}

// Jet 3 keeps one-byte offsets; the jump table says from which variable
// column on each further 256 is added. Its size follows the row's length,
// so the last entry can be a filler (0xFF) that no offset needs.
void append_jet3_tail(std::vector<std::uint8_t>& row, const std::vector<std::size_t>& offsets,
                      std::size_t mask_size) {
  // The jump table is part of the row length that decides its own size, so the loop repeats until
  // the two agree. With 252 bytes so far, 3 offsets and a 1-byte mask the length is 257, which
  // needs one jump; with that byte added it is 258, which still needs one.
  const std::size_t end_of_data = offsets.back();
  std::size_t jumps = 0;
  for (;;) {
    std::size_t length = row.size() + offsets.size() + jumps + 1 + mask_size;
    std::size_t needed = (length - 1) / 256;
    if (needed == jumps) break;
    jumps = needed;
  }
  for (std::size_t i = offsets.size(); i-- > 0;) row.push_back(static_cast<std::uint8_t>(offsets[i] & 0xFF));
  std::vector<std::uint8_t> table;
  for (std::size_t k = 0; k < jumps; ++k) {
    // Entry k holds the first index whose offset reaches 256 * (k + 1). Offsets 5, 200, 300 and
    // 520 are stored as 5, 200, 44 and 8, with entries 2 and 3. In the 252-byte case above no
    // offset reaches 256, so the entry stays a filler.
    std::uint8_t first = 0xFF;
    if (256 * (k + 1) <= end_of_data) {
      for (std::size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] >= 256 * (k + 1)) {
          first = static_cast<std::uint8_t>(i);
          break;
        }
    }
    table.push_back(first);
  }
  // Read downwards from the count: entry 0 sits next to it.
  for (std::size_t k = table.size(); k-- > 0;) row.push_back(table[k]);
  row.push_back(static_cast<std::uint8_t>(offsets.size() - 1));
}

}  // namespace

std::size_t fixed_width(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: case ColumnType::Float: case ColumnType::Complex: return 4;
    case ColumnType::Money: case ColumnType::Double: case ColumnType::DateTime: case ColumnType::BigInt: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    case ColumnType::DateTimeExtended: return kExtendedDateBytes;
    default: return 0;
  }
}

std::vector<std::uint8_t> encode_value(JetVersion version, const Column& column, const Value& value) {
  std::vector<std::uint8_t> out;
  switch (column.type) {
    case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long: case ColumnType::BigInt:
    case ColumnType::Money: case ColumnType::Complex:
      put_le(out, static_cast<std::uint64_t>(value.integer), fixed_width(column.type));
      break;
    case ColumnType::Numeric:
      // The sign, then the 16 magnitude bytes (least significant first) as
      // four little-endian words, the most significant word first.
      if (value.bytes.size() != 16) unsupported(column, "a decimal takes exactly 16 magnitude bytes");
      out.assign(17, 0);
      out[0] = value.negative ? 0x80 : 0;
      for (std::size_t i = 0; i < 16; ++i) out[1 + 12 - 4 * (i / 4) + i % 4] = value.bytes[i];
      break;
    case ColumnType::Float: {
      float f = static_cast<float>(value.real);
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      put_le(out, bits, 4);
      break;
    }
    case ColumnType::Double: case ColumnType::DateTime: {
      std::uint64_t bits;
      std::memcpy(&bits, &value.real, sizeof bits);
      put_le(out, bits, 8);
      break;
    }
    case ColumnType::Guid:
      if (value.bytes.size() != 16) unsupported(column, "a GUID takes exactly 16 bytes");
      out = value.bytes;
      break;
    case ColumnType::DateTimeExtended:
      // Written in its stored form, which the value carries.
      if (value.bytes.size() != kExtendedDateBytes) unsupported(column, "a Date/Time Extended value takes its 42 stored bytes");
      out = value.bytes;
      break;
    case ColumnType::Text:
      out = encode_text(version, value.text, (column.ext_flags & column_flag::kExtCompressedUnicode) != 0);
      if (out.size() > column.length) unsupported(column, "the text is longer than the column allows");
      break;
    case ColumnType::Binary:
      out = value.bytes;
      if (out.size() > column.length) unsupported(column, "the value is longer than the column allows");
      break;
    default:
      unsupported(column, "its type " + std::to_string(static_cast<int>(column.type)) + " is not one the builder writes");
  }
  return out;
}

std::vector<std::uint8_t> encode_row(JetVersion version, const std::vector<Column>& columns,
                                     std::size_t columns_in_row, const std::vector<Value>& values,
                                     const StoreLongValue& store) {
  const bool jet3 = version == JetVersion::Jet3;
  const std::size_t start = jet3 ? 1 : 2;
  std::vector<std::uint8_t> row;
  put_le(row, columns_in_row, start);
  std::vector<bool> present(columns_in_row, false);

  // Fixed part: each fixed column at its offset.
  std::size_t fixed_end = 0;
  for (std::size_t n = 0; n < columns_in_row; ++n)
    if (columns[n].fixed()) fixed_end = std::max(fixed_end, columns[n].fixed_offset + fixed_width(columns[n].type));
  row.resize(start + fixed_end, 0);
  std::size_t var_slots = 0;
  for (std::size_t n = 0; n < columns_in_row; ++n) {
    const Column& c = columns[n];
    const Value& v = values[n];
    if (!c.fixed()) {
      var_slots = std::max<std::size_t>(var_slots, c.var_index + 1u);
      continue;
    }
    if (c.type == ColumnType::Boolean) {
      present[n] = v.kind != ValueKind::Null && v.integer != 0;
      continue;
    }
    if (v.kind == ValueKind::Null) continue;
    std::vector<std::uint8_t> bytes = encode_value(version, c, v);
    std::copy(bytes.begin(), bytes.end(), row.begin() + static_cast<std::ptrdiff_t>(start + c.fixed_offset));
    present[n] = true;
  }

  // Variable part, in slot order.
  std::vector<const Column*> by_slot(var_slots, nullptr);
  std::vector<std::size_t> number_of(var_slots, 0);
  for (std::size_t n = 0; n < columns_in_row; ++n)
    if (!columns[n].fixed()) {
      by_slot[columns[n].var_index] = &columns[n];
      number_of[columns[n].var_index] = n;
    }
  std::vector<std::size_t> offsets;
  for (std::size_t slot = 0; slot < var_slots; ++slot) {
    offsets.push_back(row.size());
    if (by_slot[slot] == nullptr) continue;
    const Column& c = *by_slot[slot];
    const Value& v = values[number_of[slot]];
    if (v.kind == ValueKind::Null) continue;
    std::vector<std::uint8_t> bytes;
    if (c.long_value()) {
      std::vector<std::uint8_t> data =
          v.kind == ValueKind::Text ? (jet3 ? encode_cp1252(v.text) : encode_ucs2(v.text)) : v.bytes;
      bytes = store(c, data);
    } else {
      bytes = encode_value(version, c, v);
    }
    row.insert(row.end(), bytes.begin(), bytes.end());
    present[number_of[slot]] = true;
  }
  offsets.push_back(row.size());

  const std::size_t mask_size = (columns_in_row + 7) / 8;
  // A row holds its variable-column table only when its column count
  // reaches a variable column: a row written before a table's first
  // variable column was added has none, as Jackcess writes such rows.
  const auto in_row_end = columns.begin() + static_cast<std::ptrdiff_t>(columns_in_row);
  if (std::any_of(columns.begin(), in_row_end, [](const Column& c) { return !c.fixed(); })) {
    if (jet3) {
      append_jet3_tail(row, offsets, mask_size);
    } else {
      append_jet4_tail(row, offsets);
    }
  }
  std::vector<std::uint8_t> mask(mask_size, 0);
  for (std::size_t n = 0; n < columns_in_row; ++n)
    if (present[n]) mask[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
  row.insert(row.end(), mask.begin(), mask.end());
  return row;
}

}  // namespace mervane::jet
