// Windows wildcard matching, as the pattern listing applies it to names.
#include "platform/files.h"
#include "tests/test_names.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// One row: a name, the pattern tried on it, and whether they match. The strings are UTF-8 bytes.
struct WildcardCase {
  const char* name;
  const char* pattern;
  bool matches;
};

// Names the row in GoogleTest's output; it has to share the namespace of WildcardCase to be found.
void PrintTo(const WildcardCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" vs \"" << c.pattern << '"';
}

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesAsWindowsDoes) {
  const WildcardCase& c = GetParam();
  // Decoding as UTF-8 turns byte pairs such as c3 84 into one letter, so case folding works on
  // characters, not on bytes.
  EXPECT_EQ(platform::matchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)),
            c.matches)
      << c.name << " against " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    ::testing::Values(
        // "*.*" is every name, with or without a dot, "." and ".." included.
        WildcardCase{"readme", "*.*", true}, WildcardCase{"a.b.c", "*.*", true},
        WildcardCase{".", "*.*", true}, WildcardCase{"..", "*.*", true},
        WildcardCase{"", "*", true}, WildcardCase{"anything", "*", true},
        // Case does not matter.
        WildcardCase{"DATA.mdb", "*.MDB", true}, WildcardCase{"data.MDB", "Data.mdb", true},
        WildcardCase{"\xc3\x84rger.mdb", "\xc3\xa4RGER.MDB", true},
        WildcardCase{"data.mdbx", "*.mdb", false}, WildcardCase{"data.md", "*.mdb", false},
        // "?" is exactly one character.
        WildcardCase{"a1.tmp", "a?.tmp", true}, WildcardCase{"a.tmp", "a?.tmp", false},
        WildcardCase{"a12.tmp", "a?.tmp", false}, WildcardCase{"abc", "???", true},
        // Several stars, back-tracking.
        WildcardCase{"db1.bak.mdb", "*.*.mdb", true}, WildcardCase{"db1.mdb", "*.*.mdb", false},
        WildcardCase{"abcabcx", "*abc*x", true}, WildcardCase{"abcabc", "*abc*x", false},
        WildcardCase{"_ABCDEFG", "_*", true}, WildcardCase{"x_ABC", "_*", false},
        // No wildcards: the same name only.
        WildcardCase{"db.mdb", "db.mdb", true}, WildcardCase{"db.mdb", "db.md", false},
        WildcardCase{"db.md", "db.mdb", false}),
    [](const ::testing::TestParamInfo<WildcardCase>& c) {
      return test_names::spelt(c.param.name) + "_vs_" + test_names::spelt(c.param.pattern);
    });

TEST(Wildcards, AreFoundInTheLastComponentOnly) {
  EXPECT_TRUE(platform::hasWildcards(QStringLiteral("/srv/work/*.mdb")));
  EXPECT_TRUE(platform::hasWildcards(QStringLiteral("a?c")));
  // The star belongs to a folder name, so the path is treated as an exact one.
  EXPECT_FALSE(platform::hasWildcards(QStringLiteral("/srv/w*rk/db.mdb")));
  // A final separator leaves an empty last component, with nothing in it to match.
  EXPECT_FALSE(platform::hasWildcards(QStringLiteral("/srv/work/")));
}

}  // namespace
