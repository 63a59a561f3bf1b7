// SelectWorkFolder with the scripted folder browser on real folders: plain
// folders, volume roots (tmpfs mounts), folders that cannot be written.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/failure.h"
#include "platform/scripted_ui.h"
#include "test_support.h"  // TmpfsMount
#include "workfolder/SelectWorkFolder.h"

namespace {

using platform::Buttons;
using platform::Icon;

// The text is repeated here, not shared with the code under test, so a change of wording there
// must be made here too.
const QString kPrompt = QStringLiteral("Pick a temporary work folder");
// The three spaces that end the message are part of the expected text.
const platform::MessageBox kRestrictedBox{
    QStringLiteral("This path is a restricted area.\r\nDo you want to select another work area?   "),
    QStringLiteral("Restricted Area"), Buttons::OKCancel, Icon::Question, false};

class SelectWorkFolderTest : public ::testing::Test {
 protected:
  SelectWorkFolderTest() { state_.objDFInfo = std::make_unique<clsDFInfo>(); }
  // Hidden and system entries are listed too, so a leftover file whose name starts with a dot
  // would still be seen.
  QStringList entriesOf(const QString& folder) const {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  platform::ScriptedUiScope scripted_;
  DBCompactState state_;
};

TEST_F(SelectWorkFolderTest, CancellingTheBrowserAnswersFalseWithNothingChosen) {
  // Both fields start with stale values, so the checks below show that cancelling resets them;
  // with a fresh state they could pass without any reset.
  state_.strWorkFolder = QStringLiteral("/old");
  state_.blnMadeWorkFolder = true;
  scripted_->answerBrowse(QString());
  EXPECT_FALSE(SelectWorkFolder(state_));
  EXPECT_EQ(state_.strWorkFolder, QString());
  EXPECT_FALSE(state_.blnMadeWorkFolder);
  ASSERT_EQ(scripted_->browses().size(), 1);
  EXPECT_EQ(scripted_->browses().first().prompt, kPrompt);
}

// A plain folder is used as it stands: the empty strTempFolderName and the false blnMadeWorkFolder
// show that no subfolder was made in it.
TEST_F(SelectWorkFolderTest, AWritableFolderIsChosenWithAFinalSeparatorAndLeftClean) {
  QTemporaryDir folder;
  scripted_->answerBrowse(folder.path());
  EXPECT_TRUE(SelectWorkFolder(state_));
  EXPECT_EQ(state_.strWorkFolder, folder.path() + "/");
  EXPECT_FALSE(state_.blnMadeWorkFolder);
  EXPECT_TRUE(state_.strTempFolderName.isEmpty());
  EXPECT_TRUE(entriesOf(folder.path()).isEmpty()) << "the probe left something behind";
}

// The answer is false, yet strWorkFolder still holds the refused path, whereas cancelling the
// browser empties it. A caller therefore has to go by the return value and not by whether the path
// is empty.
TEST_F(SelectWorkFolderTest, ARefusedFolderOffersAnotherPickAndCancelKeepsIt) {
  QTemporaryDir parent;
  const QString missing = parent.path() + "/not-there";  // cannot be written: it is not there
  scripted_->answerBrowse(missing);
  scripted_->expectBox(kRestrictedBox, platform::kCancel);
  EXPECT_FALSE(SelectWorkFolder(state_));
  EXPECT_EQ(state_.strWorkFolder, missing + "/");
  EXPECT_FALSE(QFileInfo::exists(missing));
}

// The script follows the loop through one full turn: a refused pick, OK in the box, then a second
// pick that succeeds. The count of two browses shows that the box led back to the browser.
TEST_F(SelectWorkFolderTest, OkAfterARefusalOpensTheBrowserAgain) {
  QTemporaryDir parent;
  QTemporaryDir good;
  scripted_->answerBrowse(parent.path() + "/not-there");
  scripted_->expectBox(kRestrictedBox, platform::kOK);
  scripted_->answerBrowse(good.path());
  EXPECT_TRUE(SelectWorkFolder(state_));
  EXPECT_EQ(state_.strWorkFolder, good.path() + "/");
  EXPECT_EQ(scripted_->browses().size(), 2);
}

// A volume root of our own: a tmpfs mounted on a temporary folder.
class VolumeRootTest : public SelectWorkFolderTest {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests below can rely on a
    // mounted volume.
    if (!mount_.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root; not permitted here";
  }
  testing_support::TmpfsMount mount_{"size=1m"};
};

// The root is picked with its final separator and the expected path has just one slash before the
// new name, so the separator must not be doubled. Here blnMadeWorkFolder turns true, unlike for a
// plain folder.
TEST_F(VolumeRootTest, PickingAWritableRootMakesAFreshUnderscoreFolderThere) {
  scripted_->answerBrowse(mount_.path() + "/");
  EXPECT_TRUE(SelectWorkFolder(state_));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^_[A-Z]{7}$")).match(state_.strTempFolderName).hasMatch())
      << state_.strTempFolderName.toStdString();
  EXPECT_EQ(state_.strWorkFolder, mount_.path() + "/" + state_.strTempFolderName + "/");
  EXPECT_TRUE(state_.blnMadeWorkFolder);
  EXPECT_EQ(entriesOf(mount_.path()), QStringList{state_.strTempFolderName}) << "only the new folder";
  EXPECT_TRUE(entriesOf(state_.strWorkFolder).isEmpty()) << "the probe left something behind";
}

TEST_F(VolumeRootTest, AFolderOnAReadOnlyVolumeIsRefused) {
  const QString sub = mount_.path() + "/sub";
  ASSERT_TRUE(QDir().mkpath(sub));
  if (!mount_.remountReadOnly()) GTEST_SKIP() << "cannot make the tmpfs read-only here";
  scripted_->answerBrowse(sub);
  // The cause, a read-only mount, is told under the question.
  platform::MessageBox box = kRestrictedBox;
  box.text += QStringLiteral("\r\n\r\nCould not create a file in the folder \"%1/\": Read-only file system. The "
                             "medium is read-only; choose a writable place.")
                  .arg(sub);
  scripted_->expectBox(box, platform::kCancel);
  EXPECT_FALSE(SelectWorkFolder(state_));
  EXPECT_EQ(state_.strWorkFolder, sub + "/");
  EXPECT_TRUE(entriesOf(sub).isEmpty());
}

// At a root the new folder is what fails, and this surfaces as a mervane::Failure and not as the
// restricted-area box; no box is scripted here.
TEST_F(VolumeRootTest, TheRootOfAReadOnlyVolumeFailsToTheCaller) {
  if (!mount_.remountReadOnly()) GTEST_SKIP() << "cannot make the tmpfs read-only here";
  scripted_->answerBrowse(mount_.path());
  try {
    SelectWorkFolder(state_);
    FAIL() << "the folder could not be made, yet the choice went on";
  } catch (const mervane::Failure& failure) {
    EXPECT_NE(failure.number(), 0);
  }
  EXPECT_TRUE(state_.strWorkFolder.startsWith(mount_.path() + "/_")) << state_.strWorkFolder.toStdString();
  // Nine more characters are one slash and the eight of the name, an underscore and seven letters.
  // The path is thus already stored when the creation fails, but without the final separator that
  // a successful pick adds.
  EXPECT_EQ(state_.strWorkFolder.size(), mount_.path().size() + 9);
  EXPECT_FALSE(state_.blnMadeWorkFolder);
  EXPECT_TRUE(entriesOf(mount_.path()).isEmpty());
}

}  // namespace
