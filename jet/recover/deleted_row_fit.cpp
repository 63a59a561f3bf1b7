// Deleted-row fit: see deleted_row_fit.h.
#include "jet/recover/deleted_row_fit.h"

#include <algorithm>
#include <cmath>

#include "core/failure.h"
#include "jet/format/byte_reader.h"
#include "jet/format/header_page.h"
#include "jet/format/text_codec.h"
#include "jet/read/page_readers.h"

namespace mervane::jet {
namespace {

// The dates Access can hold: 100-01-01 to 9999-12-31, in days since 1899-12-30.
constexpr double kFirstDate = -657434.0;
constexpr double kAfterLastDate = 2958466.0;

std::size_t column_count_of(JetVersion version, std::span<const std::uint8_t> row) {
  return version == JetVersion::Jet3 ? row[0] : get_u16(row.data());
}

// How many variable columns the row's offset table holds.
std::size_t var_count_of(JetVersion version, std::span<const std::uint8_t> row, std::size_t mask_size) {
  if (version == JetVersion::Jet3) return row[row.size() - mask_size - 1];
  return get_u16(&row[row.size() - mask_size - 2]);
}

bool frame_fits(JetVersion version, const TableDef& def, std::span<const std::uint8_t> row,
                std::vector<Field>& fields) {
  const std::size_t fixed_start = version == JetVersion::Jet3 ? 1 : 2;
  if (row.size() <= fixed_start) return false;
  const std::size_t columns = column_count_of(version, row);
  std::size_t most = def.max_columns;
  for (const Column& c : def.columns) most = std::max<std::size_t>(most, c.number + 1u);
  if (columns == 0 || columns > most) return false;
  const std::size_t mask_size = (columns + 7) / 8;
  // A row holds a table of variable offsets only when its definition had a
  // variable column (one numbered below the row's column count).
  const bool has_var_table = std::any_of(def.columns.begin(), def.columns.end(), [&](const Column& c) {
    return !c.fixed() && c.number < columns;
  });
  if (row.size() < fixed_start + mask_size + (has_var_table ? (version == JetVersion::Jet3 ? 2 : 4) : 0)) return false;
  if (columns % 8 != 0 && (row.back() >> (columns % 8)) != 0) return false;
  try {
    crack_row_into(version, def, row, fields);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
    return false;
  }
  const std::size_t var_count = has_var_table ? var_count_of(version, row, mask_size) : 0;
  if (var_count > columns) return false;
  std::size_t fixed_end = fixed_start;
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const Column& c = def.columns[i];
    if (c.number >= columns || c.type == ColumnType::Boolean) continue;
    if (!c.fixed() && c.var_index >= var_count) return false;
    if (c.fixed() && fields[i].present)
      fixed_end = std::max<std::size_t>(fixed_end, static_cast<std::size_t>(fields[i].bytes.data() - row.data()) +
                                                       fields[i].bytes.size());
  }
  // The present variable values, in the order of their slots.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < def.columns.size(); ++i)
    if (!def.columns[i].fixed() && fields[i].present && !fields[i].bytes.empty()) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return def.columns[a].var_index < def.columns[b].var_index; });
  std::size_t at = fixed_end;
  for (std::size_t i : order) {
    const auto begin = static_cast<std::size_t>(fields[i].bytes.data() - row.data());
    if (begin < at) return false;
    at = begin + fields[i].bytes.size();
  }
  return true;
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Plain UCS-2 with every surrogate paired.
bool valid_ucs2(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint16_t unit = get_u16(&bytes[i]);
    if (unit >= 0xDC00 && unit < 0xE000) return false;
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 4 > bytes.size()) return false;
      const std::uint16_t next = get_u16(&bytes[i + 2]);
      if (next < 0xDC00 || next >= 0xE000) return false;
      i += 2;
    }
  }
  return true;
}

// Windows-1252 leaves five bytes without a character (the code page's
// table gives each the C1 control of its own value).
bool valid_cp1252(std::span<const std::uint8_t> bytes) {
  return std::none_of(bytes.begin(), bytes.end(),
                      [](std::uint8_t b) { return b >= 0x80 && b < 0xA0 && cp1252_code_point(b) == b; });
}

bool valid_text_bytes(JetVersion version, const Column& c, std::span<const std::uint8_t> bytes) {
  if (version == JetVersion::Jet3) return c.code_page != kWindows1252 || valid_cp1252(bytes);
  const bool compressed = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  return compressed || valid_ucs2(bytes);
}

bool certain_value(JetVersion version, const Column& c, const Field& f, Value& value) {
  try {
    value = decode_field(version, c, f);
  } catch (const IoFailure&) {
    throw;  // a fault of the disk, never damage
  } catch (const Failure&) {
    return false;
  }
  if (!f.present) return true;
  switch (c.type) {
    case ColumnType::Text:
      return (c.length == 0 || f.bytes.size() <= c.length) && valid_text_bytes(version, c, f.bytes) && !has_nul(value.text);
    case ColumnType::Binary: return c.length == 0 || f.bytes.size() <= c.length;
    case ColumnType::DateTime: return std::isfinite(value.real) && value.real >= kFirstDate && value.real < kAfterLastDate;
    case ColumnType::Float: case ColumnType::Double: return std::isfinite(value.real);
    default: return true;
  }
}

}  // namespace

bool DeletedRowFit::whole() const {
  return frame && std::all_of(certain.begin(), certain.end(), [](bool c) { return c; });
}

DeletedRowFit fit_deleted_row(JetVersion version, const TableDef& def, std::span<const std::uint8_t> row,
                              const OwnLongValue& long_value) {
  DeletedRowFit fit;
  std::vector<Field> fields;
  if (!frame_fits(version, def, row, fields)) return fit;
  fit.frame = true;
  fit.values.assign(def.columns.size(), Value{});
  fit.certain.assign(def.columns.size(), true);
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const Column& c = def.columns[i];
    if (!c.long_value() || !fields[i].present) {
      fit.certain[i] = certain_value(version, c, fields[i], fit.values[i]);
      if (!fit.certain[i]) fit.values[i] = Value{};
      continue;
    }
    std::optional<Value> own = long_value(c, fields[i].bytes);
    if (own && own->kind == ValueKind::Text && has_nul(own->text)) own.reset();
    fit.certain[i] = own.has_value();
    if (own) fit.values[i] = std::move(*own);
  }
  return fit;
}

}  // namespace mervane::jet
