// Date/Time Extended values: see extended_date.h.

#include "jet/read/extended_date.h"

#include <cstdio>

namespace mervane::jet {
namespace {

constexpr std::size_t kDaysDigits = 19;
constexpr std::size_t kSecondsAt = kDaysDigits + 1;
constexpr std::size_t kSecondsDigits = 12;
constexpr std::size_t kFractionAt = kSecondsAt + kSecondsDigits;
constexpr std::size_t kFractionDigits = 7;
constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 0001-01-01 to 9999-12-31, the range Access keeps.
constexpr std::int64_t kLastDay = 3652058;

std::optional<std::int64_t> digits(std::span<const std::uint8_t> stored, std::size_t at, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (stored[i] < '0' || stored[i] > '9') return std::nullopt;
    value = value * 10 + (stored[i] - '0');
  }
  return value;
}

struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// The proleptic Gregorian date `days` after 0001-01-01, counted in
// 400-year eras of 146,097 days from 0000-03-01 so that leap days fall at
// the end of each counted year.
CivilDate civil_date(std::int64_t days) {
  const std::int64_t from_march_0000 = days + 306;
  const std::int64_t era = from_march_0000 / 146097;
  const std::int64_t day_of_era = from_march_0000 - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  return {era * 400 + year_of_era + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

std::optional<std::string> extended_date_text(std::span<const std::uint8_t> stored) {
  if (stored.size() < kExtendedDateSize || stored[kDaysDigits] != ':') return std::nullopt;
  const std::optional<std::int64_t> days = digits(stored, 0, kDaysDigits);
  const std::optional<std::int64_t> seconds = digits(stored, kSecondsAt, kSecondsDigits);
  const std::optional<std::int64_t> fraction = digits(stored, kFractionAt, kFractionDigits);
  if (!days || !seconds || !fraction || *days > kLastDay || *seconds >= kSecondsPerDay) return std::nullopt;
  const CivilDate date = civil_date(*days);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%07lld", static_cast<long long>(date.year),
                date.month, date.day, static_cast<long long>(*seconds / 3600),
                static_cast<long long>(*seconds / 60 % 60), static_cast<long long>(*seconds % 60),
                static_cast<long long>(*fraction));
  return std::string(text);
}

}  // namespace mervane::jet
