// Small codecs where a fault would corrupt every value: Jet 4's compressed
// text, Windows-1252, dates, scaled numerics, usage-map bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/read/page_readers.h"
#include "jet/format/text_codec.h"
#include "jet/query/value_text.h"

namespace {

using namespace mervane::jet;

TEST(TextCodec, Jet4CompressedTextSwitchesModesAtZeroBytes) {
  // "ab" compressed, then the 0x00 switch, then U+20AC uncompressed, switch back, "c".
  const std::uint8_t bytes[] = {0xFF, 0xFE, 'a', 'b', 0x00, 0xAC, 0x20, 0x00, 'c'};
  EXPECT_EQ(decode_jet4_text(bytes, sizeof bytes), "ab\xE2\x82\xAC" "c");
  const std::uint8_t plain[] = {'h', 0, 'i', 0};
  EXPECT_EQ(decode_jet4_text(plain, sizeof plain), "hi");
  const std::uint8_t odd_tail[] = {0xFF, 0xFE, 0x00, 0x41};  // uncompressed mode, one byte left: dropped
  EXPECT_EQ(decode_jet4_text(odd_tail, sizeof odd_tail), "");
}

TEST(TextCodec, Windows1252HighBytesBecomeTheirUnicodeCharacters) {
  const std::uint8_t bytes[] = {0x80, 0x9F, 0xE9, 0x41};
  EXPECT_EQ(decode_cp1252(bytes, sizeof bytes), "\xE2\x82\xAC\xC5\xB8\xC3\xA9" "A");
}

TEST(TextCodec, LoneSurrogatesBecomeReplacementCharacters) {
  const std::uint8_t bytes[] = {0x00, 0xD8, 'x', 0};
  EXPECT_EQ(decode_ucs2(bytes, sizeof bytes), "\xEF\xBF\xBDx");
}

// Text is decoded into room sized for the longest UTF-8 its bytes can
// make; these are the bytes that make the longest.
TEST(TextCodec, TextThatGrowsMostDecodesWhole) {
  std::vector<std::uint8_t> euros;  // U+20AC: two bytes in, three out
  for (int i = 0; i < 50; ++i) euros.insert(euros.end(), {0xAC, 0x20});
  euros.insert(euros.end(), {0x00, 0xD8});  // a high surrogate left open at the end
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "\xE2\x82\xAC";
  EXPECT_EQ(decode_ucs2(euros.data(), euros.size()), expected + "\xEF\xBF\xBD");
  std::vector<std::uint8_t> compressed = {0xFF, 0xFE};  // é: one byte in, two out
  compressed.insert(compressed.end(), 100, 0xE9);
  std::string e_acute;
  for (int i = 0; i < 100; ++i) e_acute += "\xC3\xA9";
  EXPECT_EQ(decode_jet4_text(compressed.data(), compressed.size()), e_acute);
  const std::vector<std::uint8_t> high(100, 0x80);  // €: one byte in, three out
  EXPECT_EQ(decode_cp1252(high.data(), high.size()), expected + expected);
}

// Counting deleted rows asks only whether a text holds a NUL; the answer
// must be the one its decoded text gives.
TEST(TextCodec, NulIsFoundWhereTheDecodedTextHasOne) {
  struct Case {
    JetVersion version;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {JetVersion::Jet4, {'a', 0, 0, 0, 'b', 0}},             // a NUL unit
      {JetVersion::Jet4, {'a', 0, 0, 0x01}},                  // units with zero bytes, none NUL
      {JetVersion::Jet4, {'a', 0, 0}},                        // a lone zero byte past the last unit
      // Longer texts, read several units at a time.
      {JetVersion::Jet4, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 0, 0, 'g', 0, 'h', 0}},
      {JetVersion::Jet4, {'a', 0, 0, 'b', 'c', 0, 0, 0x80, 'e', 0, 'f', 0, 'g', 0, 'h', 0, 'i', 0}},
      {JetVersion::Jet4, {0xFF, 0xFE, 'a', 0, 0, 0, 'b'}},    // compressed: zero bytes switch forms
      {JetVersion::Jet4, {0xFF, 0xFE, 0, 'a', 0, 0, 'b'}},    // an uncompressed stretch
      {JetVersion::Jet3, {'a', 0, 'b'}},
      {JetVersion::Jet3, {'a', 'b'}},
  };
  for (const Case& c : cases) {
    const std::string text = decode_text(c.version, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(text_holds_nul(c.version, c.bytes.data(), c.bytes.size()), text.find('\0') != std::string::npos)
        << "case " << (&c - cases.data());
  }
}

struct DateCase {
  double days;
  const char* text;
};
class JetDates : public testing::TestWithParam<DateCase> {};
TEST_P(JetDates, FormatLikeTheEngineCountsThem) { EXPECT_EQ(format_jet_date(GetParam().days), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Cases, JetDates,
                         testing::Values(DateCase{0.0, "1899-12-30 00:00:00"}, DateCase{1.5, "1899-12-31 12:00:00"},
                                         DateCase{36526.75, "2000-01-01 18:00:00"},
                                         // before the epoch the fraction still counts forward within the day
                                         DateCase{-1.25, "1899-12-29 06:00:00"},
                                         DateCase{2.0 - 1e-9, "1900-01-01 00:00:00"}),
                         [](const testing::TestParamInfo<DateCase>& c) {
                           std::string name = c.param.text;
                           for (char& ch : name)
                             if (ch < '0' || ch > '9') ch = '_';
                           return name;
                         });

TEST(ValueText, NumericUsesItsScaleAndSign) {
  Value v;
  v.kind = ValueKind::Numeric;
  v.bytes.assign(16, 0);
  v.bytes[0] = 0x39;  // 12345
  v.bytes[1] = 0x30;
  v.scale = 3;
  EXPECT_EQ(value_to_text(v), "12.345");
  v.negative = true;
  v.scale = 6;
  EXPECT_EQ(value_to_text(v), "-0.012345");
  Value money;
  money.kind = ValueKind::Money;
  money.integer = -35000;
  EXPECT_EQ(value_to_text(money), "-3.5000");
}

TEST(UsageMapBitmap, BitsCountFromTheLowBitOfTheFirstByte) {
  const std::uint8_t bitmap[] = {0x81, 0x00, 0x02};
  std::vector<std::uint32_t> pages;
  append_bitmap_pages(bitmap, 100, pages);
  EXPECT_EQ(pages, (std::vector<std::uint32_t>{100, 107, 117}));
}

}  // namespace
