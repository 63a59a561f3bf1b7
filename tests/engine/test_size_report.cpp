// The six-line report of the run: fixed-width fields, the locale's
// separators, negative savings, sizes beyond 32 bits.
#include <QLocale>
#include <gtest/gtest.h>

#include "engine/size_report.h"

namespace {

struct ReportCase {
  const char* name;
  std::int64_t before;
  std::int64_t after;
  QLocale::Language language;
  QLocale::Territory territory;
  const char* beforeField;   // 11 characters unless longer
  const char* afterField;
  const char* freedField;
  const char* percentField;  // 12 characters
};

class SizeReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SizeReportTest, SixLinesWithFixedWidthFields) {
  const ReportCase& c = GetParam();
  const QLocale locale(c.language, c.territory);
  const QString report = engine::SizeReport(QStringLiteral("/data/Shop.mdb"), c.before, c.after, locale);
  const QString expected =
      QStringLiteral("/data/Shop.mdb\r\n\r\n") +
      QStringLiteral("Original File Size    \t\t") + QString::fromUtf8(c.beforeField) + QStringLiteral("\r\n") +
      QStringLiteral("Compressed File Size  \t") + QString::fromUtf8(c.afterField) + QStringLiteral("\r\n") +
      QStringLiteral("File Space Freed Up   \t") + QString::fromUtf8(c.freedField) + QStringLiteral("\r\n") +
      QStringLiteral("Compression Percentage\t") + QString::fromUtf8(c.percentField);
  EXPECT_EQ(report.toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeReportTest,
    ::testing::Values(
        ReportCase{"HalfFreed", 1048576, 524288, QLocale::English, QLocale::UnitedStates,
                   "1,048,576  ", "524,288    ", "524,288    ", "50.00%      "},
        ReportCase{"EqualSizes", 4096, 4096, QLocale::English, QLocale::UnitedStates,
                   "4,096      ", "4,096      ", "0          ", "0.00%       "},
        ReportCase{"LargerResult", 400, 500, QLocale::English, QLocale::UnitedStates,
                   "400        ", "500        ", "-100       ", "-25.00%     "},
        // Ten digits do not fit the field; they are shown whole, not cut,
        // and sizes past 2 GiB do not wrap round.
        ReportCase{"TenDigitSizes", 3000000000LL, 1000000000LL, QLocale::English,
                   QLocale::UnitedStates, "3,000,000,000", "1,000,000,000", "2,000,000,000",
                   "66.67%      "},
        ReportCase{"LocaleSeparators", 1048576, 786432, QLocale::German, QLocale::Germany,
                   "1.048.576  ", "786.432    ", "262.144    ", "25,00%      "},
        // The C locale writes no groups by itself; the report still does.
        ReportCase{"CLocaleGroups", 1048576, 524288, QLocale::C, QLocale::AnyTerritory,
                   "1,048,576  ", "524,288    ", "524,288    ", "50.00%      "}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name); });

}  // namespace
