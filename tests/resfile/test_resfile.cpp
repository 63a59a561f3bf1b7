// clsResFile: the embedded resources written to real temporary files and
// read back; the animation parsed field by field as a player reads it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>

#include "core/failure.h"
#include "platform/files.h"
#include "resfile/clsResFile.h"
#include "riff_reader.h"

namespace {

// A file that cannot be opened reads as an empty array, so the failure shows up in the caller's
// checks of the contents.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so each gets an empty folder of its own, which
// QTemporaryDir deletes with its contents afterwards. A fatal failure in SetUp keeps the test body
// from running.
class ResFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

TEST_F(ResFileTest, AnimationGoesToANewFolderUnderTheTemporaryFolder) {
  // A temporary folder of the test's own stands in for the user's (TMPDIR
  // on POSIX, TMP on Windows).
  const QByteArray userTmp = qgetenv("TMP");
  for (const char* name : {"TMPDIR", "TMP"}) qputenv(name, QFile::encodeName(dir_.path()));
  clsResFile res;
  QString folder, file;
  const bool loaded = res.Load_Res_Data(101, QStringLiteral("AVI"), QStringLiteral("avi"), folder, file);
  qunsetenv("TMPDIR");
  if (userTmp.isEmpty()) qunsetenv("TMP");
  else qputenv("TMP", userTmp);
  ASSERT_TRUE(loaded);

  EXPECT_TRUE(folder.startsWith(dir_.path() + QStringLiteral("/_")));
  EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
  EXPECT_EQ(QFileInfo(file).absolutePath() + QLatin1Char('/'), folder);
  EXPECT_EQ(QFileInfo(file).suffix(), QStringLiteral("avi"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "only the renamed file stays";

  const QByteArray bytes = readAll(file);
  ASSERT_EQ(bytes.size(), 19968);
  EXPECT_TRUE(bytes.startsWith("RIFF"));
  EXPECT_EQ(riff::u32(bytes, 4), 19682u);
  EXPECT_EQ(bytes.mid(19690), QByteArray(278, '\0'));
}

// Walks from the RIFF chunk down to the pixels and checks that the header, the index and the
// frames agree with each other. The resource type is in lower case here and in upper case above;
// both must find resource 101.
TEST_F(ResFileTest, AnimationIsAnRle8AviOfFourGearFrames) {
  clsResFile res;
  QString folder = dir_.path(), file;
  ASSERT_TRUE(res.Load_Res_Data(101, QStringLiteral("avi"), QStringLiteral("avi"), folder, file));
  const QByteArray bytes = readAll(file);
  // Cutting off the zeros makes the parser's limit the exact end of the RIFF chunk.
  const riff::Chunk avi = riff::parse(bytes.left(19690));
  ASSERT_EQ(avi.listType, QByteArray("AVI "));

  const riff::Chunk* hdrl = riff::find(avi, "LIST", "hdrl");
  ASSERT_NE(hdrl, nullptr);
  const riff::Chunk* avih = riff::find(*hdrl, "avih");
  ASSERT_NE(avih, nullptr);
  ASSERT_EQ(avih->size, 56u);
  EXPECT_EQ(riff::u32(avih->data, 0), 150000u);  // microseconds a frame
  // 0x810 is 0x800 (trust chunk types) plus 0x10 (has an index).
  EXPECT_EQ(riff::u32(avih->data, 12), 0x810u);  // has an index, trust chunk types
  EXPECT_EQ(riff::u32(avih->data, 16), 4u);      // frames
  EXPECT_EQ(riff::u32(avih->data, 24), 1u);      // streams
  EXPECT_EQ(riff::u32(avih->data, 28), 4016u);   // suggested buffer
  EXPECT_EQ(riff::u32(avih->data, 32), 93u);
  EXPECT_EQ(riff::u32(avih->data, 36), 70u);

  const riff::Chunk* strl = riff::find(*hdrl, "LIST", "strl");
  ASSERT_NE(strl, nullptr);
  const riff::Chunk* strh = riff::find(*strl, "strh");
  ASSERT_NE(strh, nullptr);
  EXPECT_EQ(strh->data.left(8), QByteArray("vidsmrle"));
  // Scale over rate is the length of a frame in seconds: 150 / 1000 = 0.15, the same as the 150000
  // microseconds in avih.
  EXPECT_EQ(riff::u32(strh->data, 20), 150u);   // scale
  EXPECT_EQ(riff::u32(strh->data, 24), 1000u);  // rate
  EXPECT_EQ(riff::u32(strh->data, 32), 4u);     // length
  const riff::Chunk* strf = riff::find(*strl, "strf");
  ASSERT_NE(strf, nullptr);
  // A 40-byte bitmap header, then 256 palette entries of 4 bytes each.
  ASSERT_EQ(strf->size, 40u + 1024u);
  EXPECT_EQ(riff::u32(strf->data, 0), 40u);
  EXPECT_EQ(riff::u32(strf->data, 4), 93u);
  EXPECT_EQ(riff::u32(strf->data, 8), 70u);
  EXPECT_EQ(riff::u16(strf->data, 14), 8u);  // bits per pixel
  EXPECT_EQ(riff::u32(strf->data, 16), 1u);  // BI_RLE8
  EXPECT_NE(riff::find(*strl, "strn"), nullptr);

  const riff::Chunk* movi = riff::find(avi, "LIST", "movi");
  ASSERT_NE(movi, nullptr);
  // The list header takes 12 bytes, so the first frame's chunk header falls at 4084 + 12 = 4096.
  EXPECT_EQ(movi->offset, 4084);
  ASSERT_EQ(movi->children.size(), 4u);
  const std::uint32_t sizes[4] = {4016, 3828, 3814, 3832};

  const riff::Chunk* idx1 = riff::find(avi, "idx1");
  ASSERT_NE(idx1, nullptr);
  ASSERT_EQ(idx1->size, 4u * 16u);

  // Equal pictures collapse into one element of the set, so a size of 4 at the end proves that no
  // two frames are alike.
  std::set<std::vector<std::vector<std::uint8_t>>> distinctFrames;
  for (std::size_t i = 0; i < 4; ++i) {
    const riff::Chunk& frame = movi->children[i];
    EXPECT_EQ(frame.id, QByteArray("00db"));
    EXPECT_EQ(frame.size, sizes[i]);
    // The index entry: key frame, offset from the "movi" type code, size.
    const qsizetype entry = static_cast<qsizetype>(i) * 16;
    EXPECT_EQ(idx1->data.mid(entry, 4), QByteArray("00db"));
    EXPECT_EQ(riff::u32(idx1->data, entry + 4), 0x10u);
    // Offsets count from the type code at 4084 + 8 = 4092. The first frame at 4096 gives 4; the
    // second, at 4096 + 8 + 4016 = 8120, gives 4028.
    EXPECT_EQ(riff::u32(idx1->data, entry + 8), static_cast<std::uint32_t>(frame.offset - (movi->offset + 8)));
    EXPECT_EQ(riff::u32(idx1->data, entry + 12), sizes[i]);

    const auto rows = riff::decodeRle8(frame.data, 93, 70);
    // The decoder rejects rows that are too long but returns short ones as they are, so the full
    // width has to be checked here.
    for (const auto& row : rows) ASSERT_EQ(row.size(), 93u) << "frame " << i;
    distinctFrames.insert(rows);
    // The corner shows the grey surface around the opening.
    const qsizetype paletteAt = 40 + 4 * rows[0][0];
    // A palette entry holds blue, green, red and a reserved byte; only the three colours are
    // compared.
    EXPECT_EQ(strf->data.mid(paletteAt, 3), QByteArray("\xC0\xC0\xC0", 3));
  }
  EXPECT_EQ(distinctFrames.size(), 4u) << "each frame turns the gears on";
}

// The file gets its final extension only after the data is found. On failure the file variable
// still names the .tmp file, so the caller can find it.
TEST_F(ResFileTest, ResourceThatDoesNotExistLeavesTheEmptyTemporaryFile) {
  clsResFile res;
  QString folder = dir_.path(), file;
  EXPECT_FALSE(res.Load_Res_Data(999, QStringLiteral("AVI"), QStringLiteral("avi"), folder, file));
  EXPECT_EQ(QFileInfo(file).suffix(), QStringLiteral("tmp"));
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(ResFileTest, PictureResourceLoadsAndLeavesNoFile) {
  clsResFile res;
  QString folder = dir_.path();
  const QImage picture = res.Load_Pic_Data(102, QStringLiteral("BMP"), QStringLiteral("bmp"), folder);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(93, 70));
  // Hidden is included so that a leftover file whose name starts with a dot would count too.
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The failure comes after the data was written and renamed, so the .avi file stays behind, unlike
// after a successful picture load.
TEST_F(ResFileTest, AnimationIsNoPictureAndItsFileStays) {
  clsResFile res;
  QString folder = dir_.path();
  try {
    res.Load_Pic_Data(101, QStringLiteral("AVI"), QStringLiteral("avi"), folder);
    FAIL() << "the picture loader accepted an AVI";
  } catch (const mervane::Failure& failure) {
    EXPECT_EQ(failure.number(), 481);
  }
  const QStringList left = QDir(dir_.path()).entryList(QDir::Files);
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left[0].endsWith(QStringLiteral(".avi")));
}

// The path is cut at its last dot wherever that is. In "/dir.d/file" it belongs to the folder, so
// the result is "/dir.avi" and the file moves up one level.
TEST_F(ResFileTest, ChangeExtensionCutsAtTheLastDotEvenInTheFolder) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("dir.d")));
  QString path = dir_.path() + QStringLiteral("/dir.d/file");
  ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
  clsResFile res;
  res.Change_Extension(path, QStringLiteral("avi"));
  EXPECT_EQ(path, dir_.path() + QStringLiteral("/dir.avi"));
  EXPECT_TRUE(QFileInfo::exists(path));
}

// The path variable may change only when the rename succeeds; after the exception it must still
// name the file that exists.
TEST_F(ResFileTest, RenameOntoAnExistingNameFailsAndKeepsTheFile) {
  const QString written = dir_.path() + QStringLiteral("/_AB12.tmp");
  const QString taken = dir_.path() + QStringLiteral("/_AB12.avi");
  ASSERT_TRUE(QFile(written).open(QIODevice::WriteOnly));
  ASSERT_TRUE(QFile(taken).open(QIODevice::WriteOnly));
  clsResFile res;
  QString path = written;
  EXPECT_THROW(res.Change_Extension(path, QStringLiteral("avi")), mervane::Failure);
  EXPECT_EQ(path, written);
  EXPECT_TRUE(QFileInfo::exists(written));
}

}  // namespace
