// clsDFInfo: disk space, volume information and the serial-number helpers,
// checked against real file systems (the root file system and a tmpfs
// mounted for the test) and against stat(1).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fileutil/clsDFInfo.h"
#include "tests/fileutil/volume_fixtures.h"

#include <cstdio>
#include <string>

namespace {

// The value is unsigned so that patterns above 0x7FFFFFFF can be written in braces without a
// narrowing error; the test casts it to the signed type the helpers take.
struct WordCase {
  std::uint32_t value;
  std::int32_t hi;
  std::int32_t lo;
};

class HiLoWordTest : public ::testing::TestWithParam<WordCase> {};

// Each half is read as a signed 16-bit number. For 0x00008001 the low half is 0x8001, or 32769,
// which becomes 32769 - 65536 = -32767, and the high half stays 0 because the low half's sign is
// not carried into it.
TEST_P(HiLoWordTest, SplitsIntoSignedHalves) {
  const WordCase c = GetParam();
  EXPECT_EQ(clsDFInfo::Hi_Word(static_cast<std::int32_t>(c.value)), c.hi);
  EXPECT_EQ(clsDFInfo::Lo_Word(static_cast<std::int32_t>(c.value)), c.lo);
}

INSTANTIATE_TEST_SUITE_P(Cases, HiLoWordTest,
                         ::testing::Values(WordCase{0x12340000u, 4660, 0},
                                           WordCase{0x00008001u, 0, -32767},
                                           WordCase{0x9ABC0000u, -25924, 0},
                                           WordCase{0xFFFFFFFFu, -1, -1},
                                           WordCase{0x7FFF7FFFu, 32767, 32767},
                                           WordCase{0x80000000u, -32768, 0}),
                         [](const ::testing::TestParamInfo<WordCase>& c) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Word%08X", static_cast<unsigned>(c.param.value));
                           return std::string(name);
                         });

struct HexPadCase {
  std::int32_t value;
  bool padLeft;
  const char* text;
};

class HexPadTest : public ::testing::TestWithParam<HexPadCase> {};

// Both numeric arguments are 4 here, so padding and cutting act together. 255 padded on the left
// gives "0000FF", whose last four characters are "00FF"; padded on the right it gives "FF0000",
// whose first four are "FF00".
TEST_P(HexPadTest, PadsAndCuts) {
  const HexPadCase c = GetParam();
  EXPECT_EQ(clsDFInfo::Hex_Pad(c.value, 4, 4, c.padLeft), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, HexPadTest,
                         ::testing::Values(HexPadCase{255, true, "00FF"},
                                           HexPadCase{255, false, "FF00"},
                                           HexPadCase{0x12345, true, "2345"},
                                           HexPadCase{0x12345, false, "1234"},
                                           HexPadCase{-1, true, "FFFF"},
                                           HexPadCase{0, true, "0000"},
                                           HexPadCase{0xABCD, true, "ABCD"}),
                         [](const ::testing::TestParamInfo<HexPadCase>& c) {
                           return std::string(c.param.text) + (c.param.padLeft ? "_PaddedLeft" : "_PaddedRight");
                         });

// Different arguments show their separate roles: the second is how many zeros are added, the third
// is the length to cut to. Two zeros and "F" make three characters, fewer than 8, so nothing is
// cut and the result is not stretched to 8.
TEST(HexPad, WidthLongerThanDigitsAndPadKeepsAll) {
  EXPECT_EQ(clsDFInfo::Hex_Pad(0xF, 2, 8, true), QStringLiteral("00F"));
  EXPECT_EQ(clsDFInfo::Hex_Pad(-1, 0, 10, true), QStringLiteral("FFFFFFFF"));
}

TEST(GetDiskSpace, EmptyBlankOrRelativePathFailsWithZeroOutputs) {
  for (const QString& path : {QString(), QStringLiteral("   "), QStringLiteral("relative/folder")}) {
    clsDFInfo info;
    // Starting at 1 proves that a failing call itself writes the zeros.
    double total = 1, freeBytes = 1, used = 1;
    EXPECT_FALSE(info.Get_Disk_Space(path, total, freeBytes, used)) << path.toStdString();
    EXPECT_EQ(total, 0);
    EXPECT_EQ(freeBytes, 0);
    EXPECT_EQ(used, 0);
  }
}

TEST(GetDiskSpace, LargeVolumeReportsItsTotalAndFreeBytes) {
  const volume_fixtures::StatFs stat = volume_fixtures::statFs(QStringLiteral("/"));
  if (!stat.ok) GTEST_SKIP() << "stat(1) is not available";
  // The block count is in units of the fragment size, so that is the factor that gives bytes.
  const double expectedTotal = stat.totalBlocks * stat.fragmentSize;
  // The limit is the largest signed 32-bit number; only a volume above it shows that the total
  // survives beyond that range.
  if (expectedTotal < 2147483647.0) GTEST_SKIP() << "the root file system is smaller than 2 GiB";

  clsDFInfo info;
  double total = 0, freeBytes = 0, used = 0;
  // The blanks around the slash must be trimmed, or the path would count as relative and fail.
  ASSERT_TRUE(info.Get_Disk_Space(QStringLiteral(" / "), total, freeBytes, used));
  EXPECT_EQ(total, expectedTotal);
  // Free space moves while other programs write; the total does not.
  EXPECT_NEAR(freeBytes, stat.freeBlocks * stat.fragmentSize, 64.0 * 1024 * 1024);
  // Exact comparison of doubles holds because byte counts below 2^53 are represented without
  // rounding.
  EXPECT_EQ(used, total - freeBytes);
  EXPECT_EQ(info.LastResult(), 1);
}

TEST(GetDiskSpace, EveryPathOnAVolumeGivesThatVolumesFigures) {
  auto mount = volume_fixtures::mountSmallTmpfs();
  if (!mount) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  testing_support::writeFile(mount->path() + "/data.bin", QByteArray(64 * 1024, 'x'));

  // One row for each path, with total, free and used bytes as its columns.
  double figures[3][3] = {};
  // The last path does not exist, so the figures must come from the volume that would hold it.
  const QString paths[3] = {mount->path(), mount->path() + "/data.bin",
                            mount->path() + "/no such folder/file.mdb"};
  for (int i = 0; i < 3; ++i) {
    clsDFInfo info;
    ASSERT_TRUE(info.Get_Disk_Space(paths[i], figures[i][0], figures[i][1], figures[i][2]))
        << paths[i].toStdString();
  }
  // A 1 MiB volume: the classic 32-bit figures.
  EXPECT_EQ(figures[0][0], 1048576.0);
  // The file written above takes at least 64 KiB, which leaves at most 1048576 - 65536 = 983040
  // bytes.
  EXPECT_LE(figures[0][1], 1048576.0 - 64 * 1024);
  EXPECT_EQ(figures[0][2], figures[0][0] - figures[0][1]);
  for (int i = 1; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(figures[i][k], figures[0][k]);
  }
}

TEST(GetVolumeInfo, VolumeWithoutLabelGivesNoLabelFileSystemAndSerial) {
  auto mount = volume_fixtures::mountSmallTmpfs();
  if (!mount) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const volume_fixtures::StatFs stat = volume_fixtures::statFs(mount->path());
  ASSERT_TRUE(stat.ok);

  clsDFInfo info;
  QString drive = mount->path() + QStringLiteral("/some/file.txt");
  QString name, fileSystem, serial = QStringLiteral("untouched");
  // The returned variant is invalid even though the call succeeds, so success has to be read from
  // LastResult.
  const QVariant result = info.Get_Volume_Info(drive, name, fileSystem, serial);
  EXPECT_FALSE(result.isValid());
  EXPECT_EQ(drive, mount->path() + QStringLiteral("/"));
  EXPECT_EQ(name, QStringLiteral("No_Label"));
  EXPECT_EQ(fileSystem, QStringLiteral("tmpfs"));
  EXPECT_NE(info.LastResult(), 0);

  // The serial is the id's first 32-bit word (the low half of statvfs's
  // f_fsid), as "HHHH-HHHH"; stat(1) prints that word first.
  bool ok = false;
  // Leading zeros may be missing from the printed id. Without padding to 16 digits, the shift
  // below would take the wrong word.
  const quint64 fsid = stat.fsidHex.rightJustified(16, QLatin1Char('0')).toULongLong(&ok, 16);
  ASSERT_TRUE(ok);
  const auto low = static_cast<quint32>(fsid >> 32);
  // Each half is padded to four digits: a word of 0x001F9ABC gives "001F-9ABC".
  const QString expected = QStringLiteral("%1-%2")
                               .arg(low >> 16, 4, 16, QLatin1Char('0'))
                               .arg(low & 0xFFFF, 4, 16, QLatin1Char('0'))
                               .toUpper();
  EXPECT_EQ(serial, expected);
}

// On failure the two text outputs become 260 blanks each, not empty strings, while the drive and
// the serial keep what the caller put in. Callers must therefore check LastResult before they use
// the name.
TEST(GetVolumeInfo, PathNamingNoDriveLeavesBlankBuffersAndSerial) {
  clsDFInfo info;
  QString drive = QStringLiteral("q");
  QString name, fileSystem, serial = QStringLiteral("untouched");
  info.Get_Volume_Info(drive, name, fileSystem, serial);
  EXPECT_EQ(name, QString(260, QLatin1Char(' ')));
  EXPECT_EQ(fileSystem, QString(260, QLatin1Char(' ')));
  EXPECT_EQ(serial, QStringLiteral("untouched"));
  EXPECT_EQ(drive, QStringLiteral("q"));
  EXPECT_EQ(info.LastResult(), 0);
}

}  // namespace
