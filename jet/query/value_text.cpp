/*
 * Renders a Value as text, choosing the form by its kind. value_to_text() is the dispatcher:
 * numbers, money, GUIDs and raw bytes each go to a small helper, and dates go to
 * format_jet_date(), which can also be called directly. The helpers keep no state, and apart from
 * the floating-point text they work in integers, so no decimal digits are lost.
 */
#include "jet/query/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace mervane::jet {
namespace {

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

template <typename T>
std::string shortest(T value) {
  char buffer[64];
  // With no precision given, to_chars writes the shortest text that reads back as the same value.
  // It adds no terminator, so result.ptr marks the end.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string money(std::int64_t units) {
  const bool negative = units < 0;
  // Negating as unsigned keeps the smallest int64 from overflowing. The sign is printed apart
  // because -5 / 10000 is 0 and would lose it; -5 gives "-0.0005".
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
  return buffer;
}

// Magnitude (16 bytes little-endian) in decimal, with `scale` digits after the point.
std::string numeric(const Value& v) {
  std::vector<std::uint8_t> n = v.bytes;
  std::string digits;
  bool zero = false;
  while (!zero) {
    unsigned remainder = 0;
    zero = true;
    // One long division by 10, from the most significant byte down; the remainder is the next
    // digit from the right. Bytes 2C 01 (300) give 0, 0, then 3. A zero magnitude still yields one
    // "0".
    for (std::size_t i = n.size(); i-- > 0;) {
      const unsigned current = (remainder << 8) | n[i];
      n[i] = static_cast<std::uint8_t>(current / 10);
      remainder = current % 10;
      if (n[i] != 0) zero = false;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  // Pads so that a digit stands before the point: "5" with scale 2 becomes "005", then "0.05".
  if (v.scale > 0) {
    while (digits.size() <= v.scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - v.scale, '.');
  }
  const bool all_zero = digits.find_first_not_of("0.") == std::string::npos;
  return (v.negative && !all_zero ? "-" : "") + digits;
}

std::string guid(const std::vector<std::uint8_t>& b) {
  char buffer[40];
  // The first three groups are stored little-endian, so their bytes are printed in reverse; the
  // last eight keep their order.
  std::snprintf(buffer, sizeof buffer, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buffer;
}

// Days from the civil date to 1970-01-01 (proleptic Gregorian).
void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
  // Shifts the count to start at 0000-03-01, so a leap day ends its year. Day 0 becomes 719468:
  // era 4, year 1969 counted from March, day 306 of it, which is 1970-01-01.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long year = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(year + (m <= 2));
}

}  // namespace

std::string format_jet_date(double days) {
  // Values too large for a date are written as plain numbers.
  if (!std::isfinite(days) || std::fabs(days) > 3e6) return shortest(days);
  // Jet keeps the day in the integer part and the time of day in the
  // magnitude of the fraction, also for dates before 1899-12-30.
  double whole = std::trunc(days);
  // The magnitude is used, so -1.25 is 1899-12-29 06:00:00.
  double fraction = std::fabs(days - whole);
  long long seconds = std::llround(fraction * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += days < 0 ? -1 : 1;
  }
  const long long epoch_offset = -25569;  // 1899-12-30 relative to 1970-01-01
  int y;
  unsigned m, d;
  civil_from_days(static_cast<long long>(whole) + epoch_offset, y, m, d);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld", y, m, d, seconds / 3600, (seconds / 60) % 60,
                seconds % 60);
  return buffer;
}

std::string value_to_text(const Value& v) {
  switch (v.kind) {
    case ValueKind::Null: return {};
    case ValueKind::Boolean: return v.integer ? "1" : "0";
    case ValueKind::Integer: return std::to_string(v.integer);
    case ValueKind::Money: return money(v.integer);
    // Narrowed back to float so that a stored 0.1f prints "0.1" and not "0.10000000149011612".
    case ValueKind::Float: return shortest(static_cast<float>(v.real));
    case ValueKind::Double: return shortest(v.real);
    case ValueKind::DateTime: return format_jet_date(v.real);
    case ValueKind::Text: return v.text;
    // guid() reads 16 bytes unchecked, so other lengths are shown as hex.
    case ValueKind::Guid: return v.bytes.size() == 16 ? guid(v.bytes) : hex(v.bytes);
    case ValueKind::Numeric: return numeric(v);
    case ValueKind::Binary:
    case ValueKind::Raw: return hex(v.bytes);
  }
  return {};
}

}  // namespace mervane::jet
