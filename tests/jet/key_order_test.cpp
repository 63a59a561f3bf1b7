// The key encoder's order: keys of values listed in ascending order must
// compare ascending as bytes (and descending in a descending column), and
// values the engine's collation holds equal must get one key. What cannot
// be encoded exactly is refused, appending nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jet/key/index_key.h"

namespace {

using namespace mervane::jet;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kGeneral = 1033;
// The two contexts differ only in the version, so a different result between them comes from the
// version's own key rules. `letters_apart` keeps its default in both.
const KeyContext kJet3{JetVersion::Jet3, kGeneral, 1252};
const KeyContext kJet4{JetVersion::Jet4, kGeneral, 1252};

// Money and Boolean values travel in the integer field as well, so the kind is passed in. It has
// to suit the column: the encoder refuses a value of another type.
Value integer(std::int64_t v, ValueKind kind = ValueKind::Integer) {
  Value out;
  out.kind = kind;
  out.integer = v;
  return out;
}
// Takes no default kind, since Float, Double and DateTime values all use the same field.
Value real(double v, ValueKind kind) {
  Value out;
  out.kind = kind;
  out.real = v;
  return out;
}
Value text(const std::string& v) {
  Value out;
  out.kind = ValueKind::Text;
  out.text = v;
  return out;
}
Value bytes(Bytes v, ValueKind kind = ValueKind::Binary) {
  Value out;
  out.kind = kind;
  out.bytes = std::move(v);
  return out;
}
// A GUID from the bytes of its printed form; stored with its first three
// groups little-endian.
Value guid(Bytes printed) {
  // The groups are four, two and two bytes long, and the last eight bytes stay as they are.
  // Printed 00 00 01 00 is stored as 00 01 00 00. Needs at least eight bytes.
  std::swap(printed[0], printed[3]);
  std::swap(printed[1], printed[2]);
  std::swap(printed[4], printed[5]);
  std::swap(printed[6], printed[7]);
  return bytes(std::move(printed), ValueKind::Guid);
}
// The magnitude goes low byte first into the first eight of sixteen bytes, the rest staying zero,
// and the sign is kept apart. For 256, byte 0 is 0 and byte 1 is 1.
Value numeric(bool negative, std::uint64_t magnitude) {
  Value out = bytes(Bytes(16, 0), ValueKind::Numeric);
  for (int i = 0; i < 8; ++i) out.bytes[i] = static_cast<std::uint8_t>(magnitude >> (8 * i));
  out.negative = negative;
  return out;
}
// A sort order of 0 leaves the choice to the context. The column number isn't set, so a test that
// builds a table must set it.
Column column(ColumnType type, std::uint16_t sort_order = 0) {
  Column c;
  c.name = "c";
  c.type = type;
  c.sort_order = sort_order;
  return c;
}

// Builds one part on its own, starting from an empty buffer. A refusal is recorded as a failure
// but doesn't stop the test, and the caller gets whatever is in the buffer. The message joins all
// three value fields, whichever of them is in use.
Bytes key_of(const KeyContext& context, const Column& c, bool ascending, const Value& v) {
  Bytes key;
  EXPECT_TRUE(append_key_part(context, c, ascending, v, key)) << "value " << v.text << v.integer << v.real;
  return key;
}

// Shared by all suites whose case type has a `name`. The names must be unique within a suite and
// hold only letters, digits and underscores.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// One column type with its values in order. Only neighbours are compared, which is enough because
// byte order is transitive; a new value must therefore be put at its exact place in the list.
struct OrderCase {
  const char* name;
  KeyContext context;
  ColumnType type;
  std::vector<Value> ascending;  // strictly ascending in the engine's order
  bool descending_mirrors = true;  // false where the engine's descending order is not the reverse
};

class KeyOrder : public testing::TestWithParam<OrderCase> {};

// Encodes every value in both directions and compares it with null and with the value before it.
// All comparisons are strict, so two listed values that share a key fail the test too.
TEST_P(KeyOrder, KeysCompareAsTheValuesSort) {
  const OrderCase& c = GetParam();
  const Column col = column(c.type);
  const Bytes null_ascending = key_of(c.context, col, true, Value{});
  const Bytes null_descending = key_of(c.context, col, false, Value{});
  for (std::size_t i = 0; i < c.ascending.size(); ++i) {
    const Bytes up = key_of(c.context, col, true, c.ascending[i]);
    const Bytes down = key_of(c.context, col, false, c.ascending[i]);
    // Access has no null in a Yes/No column, so there is no null position to check for it.
    if (c.type != ColumnType::Boolean) {
      EXPECT_LT(null_ascending, up) << "null sorts first ascending, value " << i;
      EXPECT_GT(null_descending, down) << "null sorts last descending, value " << i;
    }
    if (i == 0) continue;
    // Vectors compare byte by byte as unsigned numbers, and a key that is the beginning of a
    // longer one is the smaller.
    EXPECT_LT(key_of(c.context, col, true, c.ascending[i - 1]), up) << "values " << i - 1 << " and " << i;
    if (c.descending_mirrors) {
      EXPECT_GT(key_of(c.context, col, false, c.ascending[i - 1]), down) << "values " << i - 1 << " and " << i;
    }
  }
}

const double kInf = std::numeric_limits<double>::infinity();

// The values sit where a plain copy of the bytes would sort wrongly. A negative integer in two's
// complement has its top bit set and would land above 0. The first two GUIDs, as stored, begin 01
// 00 and 00 01 and would come out reversed. The Binary values go from eight bytes to nine, where
// the one ending in 0 must follow its own eight-byte beginning. The text lists differ by version:
// "!" precedes "-" and "è" precedes "é" in Jet3, and the reverse holds in Jet4.
INSTANTIATE_TEST_SUITE_P(
    Types, KeyOrder,
    testing::Values(
        OrderCase{"Byte", kJet4, ColumnType::Byte, {integer(0), integer(1), integer(127), integer(128), integer(255)}},
        OrderCase{"Integer", kJet4, ColumnType::Integer,
                  {integer(-32768), integer(-256), integer(-1), integer(0), integer(1), integer(255), integer(32767)}},
        OrderCase{"Long", kJet3, ColumnType::Long,
                  {integer(INT32_MIN), integer(-70000), integer(-1), integer(0), integer(1), integer(70000),
                   integer(INT32_MAX)}},
        OrderCase{"BigInt", kJet4, ColumnType::BigInt,
                  {integer(INT64_MIN), integer(-1), integer(0), integer(1), integer(INT64_MAX)}},
        OrderCase{"Currency", kJet4, ColumnType::Money,
                  {integer(-50000, ValueKind::Money), integer(-1, ValueKind::Money), integer(0, ValueKind::Money),
                   integer(1, ValueKind::Money), integer(1234567890123, ValueKind::Money)}},
        OrderCase{"Single", kJet3, ColumnType::Float,
                  {real(-kInf, ValueKind::Float), real(-1e30, ValueKind::Float), real(-2.5, ValueKind::Float),
                   real(-1, ValueKind::Float), real(-1e-30, ValueKind::Float), real(0, ValueKind::Float),
                   real(1e-30, ValueKind::Float), real(1, ValueKind::Float), real(2.5, ValueKind::Float),
                   real(1e30, ValueKind::Float), real(kInf, ValueKind::Float)}},
        OrderCase{"Double", kJet4, ColumnType::Double,
                  {real(-1e300, ValueKind::Double), real(-2.5, ValueKind::Double), real(-1e-300, ValueKind::Double),
                   real(0, ValueKind::Double), real(1e-300, ValueKind::Double), real(0.1, ValueKind::Double),
                   real(2.5, ValueKind::Double), real(1e300, ValueKind::Double)}},
        OrderCase{"DateTime", kJet3, ColumnType::DateTime,
                  {real(-657434, ValueKind::DateTime), real(-1.5, ValueKind::DateTime), real(0, ValueKind::DateTime),
                   real(0.25, ValueKind::DateTime), real(36526.5, ValueKind::DateTime),
                   real(2958465.999, ValueKind::DateTime)}},
        // Yes is stored as -1, so it sorts before No.
        OrderCase{"YesNo", kJet3, ColumnType::Boolean, {integer(1, ValueKind::Boolean), integer(0, ValueKind::Boolean)}},
        OrderCase{"Guid", kJet4, ColumnType::Guid,
                  {guid({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), guid({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                   guid({0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), guid({0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}),
                   guid({0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
        OrderCase{"Binary", kJet3, ColumnType::Binary,
                  {bytes({0x00}), bytes({0x00, 0x00}), bytes({0x01}), bytes({0x01, 2, 3, 4, 5, 6, 7, 8}),
                   bytes({0x01, 2, 3, 4, 5, 6, 7, 8, 0}), bytes({0x01, 2, 3, 4, 5, 6, 7, 8, 9}), bytes({0x01, 2, 3, 4, 5, 6, 7, 9}),
                   bytes({0xFF})}},
        // The engine's descending Decimal keys put positive values after
        // negative ones (their sign byte is not complemented).
        OrderCase{"Numeric", kJet4, ColumnType::Numeric,
                  {numeric(true, 1000000000000), numeric(true, 2), numeric(true, 1), numeric(false, 0), numeric(false, 1),
                   numeric(false, 256), numeric(false, 1000000000000)},
                  false},
        OrderCase{"TextGeneral97", kJet3, ColumnType::Text,
                  {text(""), text("!"), text("-"), text("0"), text("9"), text("a"), text("AB"), text("b"), text("e"),
                   text("è"), text("é"), text("ê"), text("ë"), text("f"), text("ñ"), text("o"), text("z")}},
        OrderCase{"TextGeneral", kJet4, ColumnType::Text,
                  {text(""), text("'"), text("-"), text("!"), text("0"), text("9"), text("a"), text("ab"), text("a'b"),
                   text("a-b"), text("abc"), text("e"), text("é"), text("è"), text("ê"), text("f"), text("z"),
                   text("ω"), text("я")}}),
    case_name<OrderCase>);

// Two texts expected to give the same key under one context; the column is a text column without a
// sort order of its own.
struct SameKeyCase {
  const char* name;
  KeyContext context;
  std::string a, b;
};
class SameKey : public testing::TestWithParam<SameKeyCase> {};

// Equality is checked in both directions, since a descending key is encoded separately. Two
// refused texts would both yield empty, equal keys, but they can't pass unnoticed because `key_of`
// reports each refusal.
TEST_P(SameKey, ValuesTheCollationHoldsEqualShareAKey) {
  const SameKeyCase& c = GetParam();
  const Column col = column(ColumnType::Text);
  for (bool ascending : {true, false})
    EXPECT_EQ(key_of(c.context, col, ascending, text(c.a)), key_of(c.context, col, ascending, text(c.b)));
}

// The last pair agrees in its first 255 characters and differs only in the 256th, so it gets one
// key only if the text is cut at 255. The others differ in letter case, in ß against SS, or in
// trailing spaces.
INSTANTIATE_TEST_SUITE_P(
    Text, SameKey,
    testing::Values(SameKeyCase{"Jet3Case", kJet3, "Straße", "STRASSE"}, SameKeyCase{"Jet4Case", kJet4, "Résumé", "rÉSUMÉ"},
                    SameKeyCase{"Jet3TrailingSpaces", kJet3, "ab   ", "ab"},
                    SameKeyCase{"Jet4TrailingSpaces", kJet4, "ab   ", "ab"},
                    SameKeyCase{"Jet4OnlyThe255FirstUnitsCount", kJet4, std::string(255, 'x') + "a",
                                std::string(255, 'x') + "b"}),
    case_name<SameKeyCase>);

// Holds a whole column rather than just a type, because some refusals depend on the column's own
// sort order.
struct RefusedCase {
  const char* name;
  KeyContext context;
  Column column;
  Value value;
};
class Refused : public testing::TestWithParam<RefusedCase> {};

// The buffer starts with one byte, as if an earlier part were already there. A refusal that
// cleared it, or left half a part behind, would change it. Both directions use the same buffer, so
// the final comparison covers the two calls.
TEST_P(Refused, AppendsNothingAndSaysSo) {
  const RefusedCase& c = GetParam();
  Bytes key = {0x42};
  EXPECT_FALSE(append_key_part(c.context, c.column, true, c.value, key));
  EXPECT_FALSE(append_key_part(c.context, c.column, false, c.value, key));
  EXPECT_EQ(key, Bytes{0x42});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        RefusedCase{"Jet3CharacterOutsideWindows1252", kJet3, column(ColumnType::Text), text("Ω")},
        RefusedCase{"Jet3OtherCodePage", KeyContext{JetVersion::Jet3, kGeneral, 1251}, column(ColumnType::Text), text("a")},
        RefusedCase{"AceOtherSortOrderOfAccess2010", KeyContext{JetVersion::Jet4, 0x01000000 | 1053, 1252},
                    column(ColumnType::Text, 1053), text("a")},
        RefusedCase{"Jet4UnknownSortOrder", kJet4, column(ColumnType::Text, 1053), text("a")},
        RefusedCase{"Jet4SpanishBeyondBasicLatin", kJet4, column(ColumnType::Text, 3082), text("año")},
        RefusedCase{"Jet4CharacterBeyondTheBasicPlane", kJet4, column(ColumnType::Text), text("a😀")},
        // Weighed by the kana before: a real file's index keys "確定データ" with
        // its ー as エ (7F 05) and a section of its own after the kana marks.
        RefusedCase{"Jet4ProlongedSoundMark", kJet4, column(ColumnType::Text), text("確定データ")},
        RefusedCase{"Jet4IterationMark", kJet4, column(ColumnType::Text), text("人々")},
        RefusedCase{"MalformedUtf8", kJet4, column(ColumnType::Text), text("a\xC3")},
        RefusedCase{"OleObject", kJet4, column(ColumnType::Ole), bytes({1, 2, 3})},
        RefusedCase{"ValueOfAnotherType", kJet4, column(ColumnType::Long), text("12")}),
    case_name<RefusedCase>);

// The counterpart of two refusals above: order 3082 is accepted as long as the text stays within
// basic Latin, while "año" is refused, and 1053 is refused even for "a". The hyphen makes the
// comparison cover more than letters and digits.
TEST(IndexKey, BasicLatinTextOfOtherSortOrdersIsKeyedAsGeneral) {
  for (std::uint16_t order : {3082, 2052})
    EXPECT_EQ(key_of(kJet4, column(ColumnType::Text, order), true, text("Libros-2")),
              key_of(kJet4, column(ColumnType::Text), true, text("Libros-2")));
}

// The expected key is put together from single parts made by `key_of`, so this test checks the
// joining and leaves the content of the parts to the others.
TEST(IndexKey, JoinsItsColumnsPartsInIndexOrderAndRefusesAMissingColumn) {
  TableDef table;
  table.columns = {column(ColumnType::Long), column(ColumnType::Text)};
  // Index parts refer to columns by these numbers, so they have to be set before `index_key` can
  // find the columns.
  table.columns[0].number = 0;
  table.columns[1].number = 1;
  RealIndex index;
  // The reverse of the table's column order, with one part descending, so a key joined in table
  // order or with one direction for all parts would not match.
  index.columns = {{1, true}, {0, false}};
  const std::vector<Value> values = {integer(5), text("a")};
  Bytes expected = key_of(kJet4, table.columns[1], true, values[1]);
  const Bytes second = key_of(kJet4, table.columns[0], false, values[0]);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(index_key(kJet4, table, index, values), expected);

  // No column has number 7. Although the first two parts can still be encoded, the result must be
  // no key at all, not a shortened one.
  index.columns.push_back({7, true});
  EXPECT_EQ(index_key(kJet4, table, index, values), std::nullopt);
}

}  // namespace

namespace {

// Keys as Access 2003 wrote them into a real database's text indexes, where
// a character that sorts as two letters (ß as "ss") counts as two in the
// diacritic section and in the positions of the special section.
struct StoredKeyCase {
  // Passed to `case_name`, so it follows the same rules as the names of the other suites.
  const char* name;
  std::string text;
  Bytes key;  // with letters apart
};
// Its plain TEST neighbours below use `StoredKey` only as a suite name. For GoogleTest they are
// separate from this parameterized suite, whose instances carry the prefix Jet4General.
class StoredKey : public testing::TestWithParam<StoredKeyCase> {};

// Besides comparing with the stored key, this shows that the text is a useful example: the
// predicate must say that the form matters, and the default form must really give another key. A
// text that has the same key in both forms can't be added here.
TEST_P(StoredKey, IsTheKeyAccessWrote) {
  // A copy, since the shared context is constant and must keep the default form for the last
  // check.
  KeyContext apart = kJet4;
  apart.letters_apart = true;
  const Value v = text(GetParam().text);
  EXPECT_EQ(key_of(apart, column(ColumnType::Text), true, v), GetParam().key);
  EXPECT_TRUE(key_depends_on_letters_apart(kJet4, v));
  EXPECT_NE(key_of(kJet4, column(ColumnType::Text), true, v), GetParam().key) << "the other form";
}

// Access 97 keys a NUL in text as it keys the other control characters
// (the key of "Lock" and a NUL in the index of a real file's MSysModules2).
TEST(StoredKey, Jet3NulWeighsAsAControlCharacter) {
  // The length 5 is needed: built from the literal alone, the string would end at the NUL and the
  // test would cover just "Lock".
  EXPECT_EQ(key_of(kJet3, column(ColumnType::Text), true, text(std::string("Lock\0", 5))),
            (Bytes{0x7F, 0x6D, 0x72, 0x62, 0x6C, 0x10, 0x00}));
}

// Access 97 counts the letters a character sorts as in the accent section
// too: the German Northwind sample keys a supplier whose name has ß before
// ä with eleven codes 2 ahead of the umlaut, ß's two s among them.
TEST(StoredKey, Jet3SharpSCountsAsTwoLettersBeforeAnAccent) {
  // Uses the default Jet3 context without setting `letters_apart`, which fits the next test: for
  // Jet3 that flag makes no difference, even with ß.
  EXPECT_EQ(key_of(kJet3, column(ColumnType::Text), true, text("Plutzer Lebensmittelgroßmärkte AG")),
            (Bytes{0x7F, 0x73, 0x6D, 0x78, 0x77, 0x7E, 0x66, 0x75, 0x11, 0x6D, 0x66, 0x61, 0x66, 0x70,
                   0x76, 0x6F, 0x6A, 0x77, 0x77, 0x66, 0x6D, 0x68, 0x75, 0x72, 0x76, 0x76, 0x6F, 0x60,
                   0x75, 0x6C, 0x77, 0x66, 0x11, 0x60, 0x68, 0x02, 0x22, 0x22, 0x22, 0x22, 0x22, 0x60}));
}

// Covers both ways to have one form. In Jet4, an "ss" written out and an umlaut don't depend on
// the flag; in Jet3, not even ß does.
TEST(StoredKey, TextWithoutSuchLettersHasOneForm) {
  EXPECT_FALSE(key_depends_on_letters_apart(kJet4, text("Nuss-Nougat Äpfel")));
  EXPECT_FALSE(key_depends_on_letters_apart(kJet3, text("Straße")));
}

// Each text puts ß ahead of something whose place is counted, hyphens in one and an accent in the
// other, so counting ß as one letter instead of two changes the key after the letters as well.
INSTANTIATE_TEST_SUITE_P(
    Jet4General, StoredKey,
    testing::Values(
        StoredKeyCase{"HyphensAfterSharpS", "NuNuCa Nuß-Nougat-Creme",
                      {0x7F, 0x62, 0x6F, 0x62, 0x6F, 0x4D, 0x4A, 0x07, 0x62, 0x6F, 0x6B, 0x6B, 0x62, 0x64,
                       0x6F, 0x55, 0x4A, 0x6D, 0x4D, 0x69, 0x51, 0x60, 0x51, 0x01, 0x01, 0x01, 0x01, 0x80,
                       0x33, 0x06, 0x82, 0x80, 0x4B, 0x06, 0x82, 0x00}},
        // ä's diacritic after 26 places of none (25 characters: ß takes two).
        StoredKeyCase{"UmlautAfterSharpS", "Plutzer Lebensmittelgroßmärkte AG",
                      [] {
                        // Built in a lambda because a braced list can't repeat a byte a given
                        // number of times.
                        Bytes key = {0x7F, 0x66, 0x5E, 0x6F, 0x6D, 0x78, 0x51, 0x69, 0x07, 0x5E, 0x51, 0x4C,
                                     0x51, 0x62, 0x6B, 0x60, 0x59, 0x6D, 0x6D, 0x51, 0x5E, 0x55, 0x69, 0x64,
                                     0x6B, 0x6B, 0x60, 0x4A, 0x69, 0x5C, 0x6D, 0x51, 0x07, 0x4A, 0x55, 0x01};
                        // "Plutzer " is 8 characters, "Lebensmittelgroß" 16 and "m" 1, which makes
                        // 25 before the ä; with ß counted twice that is 26. One less here would be
                        // the count of the other form.
                        key.insert(key.end(), 26, 0x02);
                        key.insert(key.end(), {0x13, 0x00});
                        return key;
                      }()}),
    case_name<StoredKeyCase>);

}  // namespace
