#pragma once
// The run's six-line report of sizes and its number formats, in the
// locale's own separators:
//
//   <database path>
//   (empty)
//   "Original File Size    " TAB TAB <size before, field of 11>
//   "Compressed File Size  " TAB <size after, field of 11>
//   "File Space Freed Up   " TAB <before - after, field of 11>
//   "Compression Percentage" TAB <ratio as a percentage, field of 12>
//
// lines joined by CR LF, none after the last. Sizes are 64-bit: a database of
// 2 GiB or more is reported, not wrapped round.

#include <QLocale>
#include <QString>
#include <cstdint>

namespace engine {

// "#,0": digits grouped by threes with the locale's group separator (also
// where the locale would leave groups out), a leading "-" when negative.
QString FormatGrouped(std::int64_t value, const QLocale& locale = QLocale());
// "Percent": `ratio` times 100 with two decimals after the locale's decimal
// separator, then "%" (0.5 gives 50.00%).
QString FormatPercent(float ratio, const QLocale& locale = QLocale());
// "!@@@…": `text` from the left in a field of `width` characters, the rest
// blanks. A longer text is shown whole rather than lose digits.
QString LeftInField(const QString& text, int width);

// (before - after) / before in 64-bit floating point, kept as 32-bit; 0 when
// the sizes are equal.
float CompressionRatio(std::int64_t sizeBefore, std::int64_t sizeAfter);

// The whole report.
QString SizeReport(const QString& dbPath, std::int64_t sizeBefore, std::int64_t sizeAfter,
                   const QLocale& locale = QLocale());

}  // namespace engine
