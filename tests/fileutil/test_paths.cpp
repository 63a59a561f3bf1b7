// clsDFInfo path text, existence tests and tree removal, on real files.
#include "core/failure.h"
#include "fileutil/clsDFInfo.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "tests/platform/lock_holder.h"
#include "tests/platform/test_support.h"
#include "tests/test_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>

namespace {

using testing_support::writeFile;

// Shared by the two trailing-slash suites: the text passed in and the text that must come back.
struct TextCase {
  const char* input;
  const char* expected;
};

// GoogleTest finds this overload through the namespace of TextCase, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

std::string nameOf(const ::testing::TestParamInfo<TextCase>& c) { return test_names::spelt(c.param.input); }

class AddTrailingSlash : public ::testing::TestWithParam<TextCase> {};
TEST_P(AddTrailingSlash, Cases) {
  clsDFInfo info;
  EXPECT_EQ(info.Add_Trailing_Slash(QString::fromUtf8(GetParam().input)),
            QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Table, AddTrailingSlash,
                         ::testing::Values(TextCase{" /srv/data ", "/srv/data/"},
                                           TextCase{"/srv/data/", "/srv/data/"},
                                           TextCase{"/", "/"}, TextCase{"", "/"},
                                           TextCase{"    ", "/"},
                                           TextCase{"\t/srv\t", "\t/srv\t/"},  // only blanks go
                                           TextCase{"/a//", "/a//"}, TextCase{"rel", "rel/"}),
                         nameOf);

class RemoveTrailingSlash : public ::testing::TestWithParam<TextCase> {};
TEST_P(RemoveTrailingSlash, Cases) {
  clsDFInfo info;
  EXPECT_EQ(info.Remove_Trailing_Slash(QString::fromUtf8(GetParam().input)),
            QString::fromUtf8(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Table, RemoveTrailingSlash,
                         ::testing::Values(TextCase{"/srv/data//", "/srv/data/"},  // one only
                                           TextCase{" /srv/data/ ", "/srv/data"},
                                           TextCase{"/", ""}, TextCase{"", ""},
                                           TextCase{"   ", ""}, TextCase{"/srv", "/srv"},
                                           TextCase{"/srv/\t", "/srv/\t"}),
                         nameOf);

TEST(RemoveNulls, CutsAtTheFirstZeroCharacter) {
  clsDFInfo info;
  // Eight characters: two groups of three letters, each followed by a zero.
  const QString withNull = QStringLiteral("abc") + QChar(0) + QStringLiteral("def") + QChar(0);
  EXPECT_EQ(info.Remove_Nulls(withNull), QStringLiteral("abc"));
  EXPECT_EQ(withNull.size(), 8);  // the argument stays as it was
  // A zero in first place leaves nothing in front of it, so the result is empty.
  EXPECT_EQ(info.Remove_Nulls(QString(QChar(0)) + QStringLiteral("abc")), QString());
  EXPECT_EQ(info.Remove_Nulls(QStringLiteral("abc")), QStringLiteral("abc"));
  EXPECT_EQ(info.Remove_Nulls(QString()), QString());
}

// The position of the zero, counted from 1, must fit a signed 16-bit number, whose largest value
// is 32767. Index 32766 is position 32767 and still works; index 32767 is position 32768 and
// fails.
TEST(RemoveNulls, AZeroBeyondPosition32767Overflows) {
  clsDFInfo info;
  QString text(40000, QLatin1Char('a'));
  // Length alone is no problem: 40000 characters without a zero come back unchanged.
  EXPECT_EQ(info.Remove_Nulls(text), text);  // no zero: no position to keep
  text[32766] = QChar(0);                    // position 32,767
  EXPECT_EQ(info.Remove_Nulls(text).size(), 32766);
  // The earlier zero has to go first, or the cut would be made there and the later one would not
  // be reached.
  text[32766] = QLatin1Char('a');
  text[32767] = QChar(0);  // position 32,768
  // Caught by hand because the failure's number is checked too, not just its type.
  try {
    info.Remove_Nulls(text);
    ADD_FAILURE() << "expected an overflow";
  } catch (const mervane::Failure& failure) {
    EXPECT_EQ(failure.number(), mervane::errnum::kOverflow);
  }
}

class ExistenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::makeDiskTempDir();
    ASSERT_TRUE(dir_->isValid());
    root_ = dir_->path();
    // User extended attributes depend on the file system, so the tests that mark files as hidden
    // or system look at this flag first.
    xattrs_ = testing_support::supportsUserXattrs(root_);
  }
  QString path(const QString& name) const { return root_ + QLatin1Char('/') + name; }

  // Owns the temporary folder, which is removed together with the fixture after each test.
  std::unique_ptr<QTemporaryDir> dir_;
  QString root_;
  bool xattrs_ = false;
  // One object serves a whole test, so LastResult tells about the latest call that sets it.
  clsDFInfo info_;
};

// A path with a final slash asks whether the folder directly holds a plain file that is not
// hidden. "folder/" holds just a subfolder and "only-hidden/" just a dot file, so both fail, while
// the root passes through db.mdb and ro.txt. Read-only files count as plain.
TEST_F(ExistenceTest, FileExistSeesOnlyPlainFiles) {
  writeFile(path("db.mdb"), "d");
  writeFile(path("ro.txt"), "r");
  ::chmod(QFile::encodeName(path("ro.txt")).constData(), 0444);
  writeFile(path(".hidden"), "h");
  ASSERT_TRUE(QDir().mkpath(path("folder/only-hidden")));
  writeFile(path("folder/only-hidden/.h"), "h");

  EXPECT_TRUE(info_.File_Exist(path("db.mdb")));
  EXPECT_TRUE(info_.File_Exist(path("ro.txt")));
  EXPECT_FALSE(info_.File_Exist(path(".hidden")));
  EXPECT_FALSE(info_.File_Exist(path("missing.mdb")));
  EXPECT_FALSE(info_.File_Exist(path("folder")));  // a folder is no file
  EXPECT_FALSE(info_.File_Exist(path("folder/")));  // holds only a folder
  EXPECT_FALSE(info_.File_Exist(path("folder/only-hidden/")));
  EXPECT_TRUE(info_.File_Exist(root_ + QLatin1Char('/')));
  EXPECT_TRUE(info_.File_Exist(path("*.MDB")));
  // The question mark stands for one character, so "d?.mdb" finds db.mdb.
  EXPECT_TRUE(info_.File_Exist(path("d?.mdb")));
  EXPECT_FALSE(info_.File_Exist(path("*.bak")));
  EXPECT_FALSE(info_.File_Exist(path("nowhere/*.*")));
  EXPECT_FALSE(info_.File_Exist(QString()));
  EXPECT_FALSE(info_.File_Exist(QLatin1Char(' ') + path("db.mdb")));  // not trimmed
}

TEST_F(ExistenceTest, FileExistSkipsFilesMarkedHiddenOrSystem) {
  if (!xattrs_) GTEST_SKIP() << "The build tree's file system keeps no user extended attributes.";
  writeFile(path("marked.mdb"), "h");
  platform::setAttributes(path("marked.mdb"), platform::attr::Hidden | platform::attr::Archive);
  writeFile(path("system.mdb"), "s");
  platform::setAttributes(path("system.mdb"), platform::attr::System);
  EXPECT_FALSE(info_.File_Exist(path("marked.mdb")));
  EXPECT_FALSE(info_.File_Exist(path("system.mdb")));
  // Marked files are left out of pattern matches as well. This works as a check because the folder
  // holds no unmarked file.
  EXPECT_FALSE(info_.File_Exist(path("*.mdb")));
  EXPECT_FALSE(info_.File_Exist(root_ + QLatin1Char('/')));
}

// The cleaned path is written back into the caller's variable, without outer blanks and without
// one final separator, and this happens even when the folder is missing.
TEST_F(ExistenceTest, FolderExistTakesOneFinalSeparatorOff) {
  ASSERT_TRUE(QDir().mkdir(path("work")));
  writeFile(path("file.txt"), "f");

  QString folder = path("work") + QLatin1Char('/');
  EXPECT_TRUE(info_.Folder_Exist(folder));
  EXPECT_EQ(folder, path("work"));
  EXPECT_NE(info_.LastResult(), 0);

  folder = QStringLiteral("  ") + path("work") + QStringLiteral("  ");
  EXPECT_TRUE(info_.Folder_Exist(folder));
  EXPECT_EQ(folder, path("work"));

  QString file = path("file.txt");
  EXPECT_FALSE(info_.Folder_Exist(file));

  QString missing = path("missing") + QLatin1Char('/');
  EXPECT_FALSE(info_.Folder_Exist(missing));
  EXPECT_EQ(missing, path("missing"));
  EXPECT_EQ(info_.LastResult(), 0);

  // "wor*" can match just the folder "work" here, so the first match is certain whatever order the
  // file system uses.
  QString pattern = path("wor*");  // answers for its first match
  EXPECT_TRUE(info_.Folder_Exist(pattern));
}

class DelTreeTest : public ExistenceTest {
 protected:
  platform::ScriptedUiScope scripted_;  // DelTree32 yields through the UI seam
};

// The tree mixes what a plain delete tends to miss: read-only files at two depths, a dot file, a
// dot folder and, where attributes can be stored, a file marked system, hidden and read-only.
TEST_F(DelTreeTest, RemovesEverythingBelowAndTheFolder) {
  const QString top = path("_ABCDEFG");
  ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/nested/deeper")));
  ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/.hidden-folder")));
  writeFile(top + QStringLiteral("/plain.mdb"), "p");
  writeFile(top + QStringLiteral("/ro.txt"), "r");
  ::chmod(QFile::encodeName(top + QStringLiteral("/ro.txt")).constData(), 0444);
  writeFile(top + QStringLiteral("/.dot"), "h");
  writeFile(top + QStringLiteral("/nested/deeper/ro2.txt"), "r");
  ::chmod(QFile::encodeName(top + QStringLiteral("/nested/deeper/ro2.txt")).constData(), 0444);
  writeFile(top + QStringLiteral("/.hidden-folder/x"), "x");
  if (xattrs_) {
    writeFile(top + QStringLiteral("/nested/sys.dat"), "s");
    platform::setAttributes(top + QStringLiteral("/nested/sys.dat"),
                            platform::attr::System | platform::attr::Hidden | platform::attr::ReadOnly);
  }

  QString argument = top + QLatin1Char('/');
  EXPECT_TRUE(info_.DelTree32(argument));
  EXPECT_EQ(argument, top);
  EXPECT_FALSE(QFileInfo::exists(top));
  // The top folder alone has five entries besides the two dots, so 5 is a loose lower bound.
  EXPECT_GE(scripted_->yields(), 5);  // once per name listed, "." and ".." included
}

TEST_F(DelTreeTest, FailsWithoutTouchingAFileOrAMissingPath) {
  writeFile(path("file.mdb"), "keep");
  QString file = path("file.mdb");
  EXPECT_FALSE(info_.DelTree32(file));
  // A result of false is not enough here, so the content is read back to prove that the file was
  // left alone.
  EXPECT_EQ(testing_support::readFile(path("file.mdb")), QByteArray("keep"));
  QString missing = path("missing");
  EXPECT_FALSE(info_.DelTree32(missing));
  QString empty;
  EXPECT_FALSE(info_.DelTree32(empty));
  QString rootOnly = QStringLiteral("/");  // becomes empty: never the whole file system
  EXPECT_FALSE(info_.DelTree32(rootOnly));
}

// A walk that followed link-to-folder would delete precious.mdb.
TEST_F(DelTreeTest, DeletesLinksNotWhatTheyPointTo) {
  ASSERT_TRUE(QDir().mkpath(path("outside")));
  writeFile(path("outside/precious.mdb"), "keep");
  ASSERT_TRUE(QDir().mkpath(path("_TREE")));
  ASSERT_TRUE(QFile::link(path("outside"), path("_TREE/link-to-folder")));
  ASSERT_TRUE(QFile::link(path("outside/precious.mdb"), path("_TREE/link-to-file")));
  ::chmod(QFile::encodeName(path("outside/precious.mdb")).constData(), 0444);

  QString tree = path("_TREE");
  EXPECT_TRUE(info_.DelTree32(tree));
  EXPECT_FALSE(QFileInfo::exists(path("_TREE")));
  EXPECT_EQ(testing_support::readFile(path("outside/precious.mdb")), QByteArray("keep"));
  // Changing a mode through a link changes its target, so the target must still be read-only after
  // the link to it has been deleted.
  EXPECT_FALSE(QFileInfo(path("outside/precious.mdb")).permissions() & QFileDevice::WriteOwner);
}

// Deletion in a folder stops at the first file that cannot be removed, but the folders above carry
// on with their own later entries. Were the order d2, held.mdb, d1, d3, d4, then d2 would go and
// the other four would stay.
TEST_F(DelTreeTest, AFileHeldByAnotherProcessDeepBelowMakesItFail) {
  const QString top = path("_TOP");
  const QString sub = top + QStringLiteral("/sub");
  const QString deep = sub + QStringLiteral("/deep");
  ASSERT_TRUE(QDir().mkpath(deep));
  for (const char* name : {"t1", "t2", "t3"}) writeFile(top + QLatin1Char('/') + QLatin1String(name), "x");
  for (const char* name : {"s1", "s2", "s3"}) writeFile(sub + QLatin1Char('/') + QLatin1String(name), "x");
  for (const char* name : {"d1", "d2", "held.mdb", "d3", "d4"})
    writeFile(deep + QLatin1Char('/') + QLatin1String(name), "x");
  // Which entries come after the held file depends on the file system's order.
  const QStringList order = platform::listPattern(deep + QStringLiteral("/*.*"), 0x37);
  const QStringList after = order.mid(order.indexOf(QStringLiteral("held.mdb")) + 1);

  // The lock must be held during the whole DelTree32 call, so the holder lives until the end of
  // the test.
  testing_support::LockHolder holder(deep + QStringLiteral("/held.mdb"),
                                     testing_support::LockKind::OpenFileDescription);
  QString argument = top;
  EXPECT_FALSE(info_.DelTree32(argument));

  QStringList left = QDir(deep).entryList(QDir::Files, QDir::Name);
  // Keeps just the names of a "d" and one digit, so that other listed entries such as the dots do
  // not count as files left over.
  QStringList expected = after.filter(QRegularExpression(QStringLiteral("^d\\d$")));
  expected.append(QStringLiteral("held.mdb"));
  // QDir returns the remaining names sorted, so the expected list needs the same order.
  expected.sort();
  EXPECT_EQ(left, expected);
  // The folders above still lost their later entries (all their files).
  EXPECT_TRUE(QDir(sub).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(top).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo(deep).isDir());
}

// 32768 files are one more than a signed 16-bit count can hold. Every file must still be there
// afterwards, so the failure has to come before the first deletion.
TEST_F(DelTreeTest, AFolderOfMoreThan32767EntriesIsLeftWhole) {
  const QString big = path("_BIG");
  ASSERT_TRUE(QDir().mkdir(big));
  const QByteArray folder = QFile::encodeName(big);
  for (int i = 0; i < 32768; ++i) {
    const int fd = ::open((folder + "/f" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY, 0644);
    // Stops at the first file that cannot be created; the counts below would mean nothing with
    // fewer files.
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  QString argument = big;
  EXPECT_FALSE(info_.DelTree32(argument));
  EXPECT_EQ(QDir(big).entryList(QDir::Files).size(), 32768);
  QDir(big).removeRecursively();
}

}  // namespace
