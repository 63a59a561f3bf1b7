/*
 * Turns a database's sizes before and after a run into aligned text in the locale's separators.
 * SizeReport drives the rest: it formats each figure, pads it to its field and joins the lines,
 * with the percentage going through CompressionRatio first. No state is kept between calls.
 */
#include "engine/size_report.h"

namespace engine {

namespace {

constexpr int kSizeField = 11;
constexpr int kPercentField = 12;

const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

}  // namespace

QString FormatGrouped(std::int64_t value, const QLocale& locale) {
  // The C locale omits groups by default; the format always shows them.
  QLocale grouped = locale;
  // Only this one bit is cleared, so the locale's other number options still apply.
  grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return grouped.toString(static_cast<qlonglong>(value));
}

QString FormatPercent(float ratio, const QLocale& locale) {
  QLocale plain = locale;
  // Here groups are switched off instead: in the C locale a ratio of -12.5 gives -1250.00%, with
  // no thousands separator.
  plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return plain.toString(static_cast<double>(ratio) * 100.0, 'f', 2) + QLatin1Char('%');
}

QString LeftInField(const QString& text, int width) {
  return text.size() >= width ? text : text.leftJustified(width, QLatin1Char(' '));
}

float CompressionRatio(std::int64_t sizeBefore, std::int64_t sizeAfter) {
  const std::int64_t freed = sizeBefore - sizeAfter;
  // Returning here also keeps two empty files from dividing zero by zero. A file that grew gives a
  // negative ratio: 1000 to 1500 is -500 / 1000 = -0.5.
  if (freed == 0) return 0.0F;
  return static_cast<float>(static_cast<double>(freed) / static_cast<double>(sizeBefore));
}

QString SizeReport(const QString& dbPath, std::int64_t sizeBefore, std::int64_t sizeAfter,
                   const QLocale& locale) {
  const std::int64_t freed = sizeBefore - sizeAfter;
  const QString before = LeftInField(FormatGrouped(sizeBefore, locale), kSizeField);
  const QString after = LeftInField(FormatGrouped(sizeAfter, locale), kSizeField);
  const QString freedText = LeftInField(FormatGrouped(freed, locale), kSizeField);
  const QString percent =
      LeftInField(FormatPercent(CompressionRatio(sizeBefore, sizeAfter), locale), kPercentField);
  return dbPath + kCrLf + kCrLf +                                          //
         QStringLiteral("Original File Size    ") + kTab + kTab + before + kCrLf +  //
         QStringLiteral("Compressed File Size  ") + kTab + after + kCrLf +          //
         QStringLiteral("File Space Freed Up   ") + kTab + freedText + kCrLf +      //
         QStringLiteral("Compression Percentage") + kTab + percent;
}

}  // namespace engine
