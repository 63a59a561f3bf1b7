// The title search over the program's real top-level windows.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "formutil/FindWindowByTitle.h"
#include "platform/windows.h"

namespace {

// Searches real top-level widgets for a part of their title and compares the window found with the
// one expected. The fixture owns the widgets it adds, so they stay listed until the test ends.
// Where the result depends on the platform's order of windows, the tests ask the platform layer
// for that order and do not assume one.
class FindWindowByTitleTest : public ::testing::Test {
 protected:
  QWidget* addWindow(const QString& title) {
    windows_.push_back(std::make_unique<QWidget>());
    windows_.back()->setWindowTitle(title);
    return windows_.back().get();
  }
  std::vector<std::unique_ptr<QWidget>> windows_;
};

TEST_F(FindWindowByTitleTest, FindsAPartOfATitleInAnyCapitals) {
  addWindow(QStringLiteral("Alpha One"));
  QWidget* main = addWindow(QStringLiteral("Repair/Compact Database"));
  QString text = QStringLiteral("COMPACT data");
  EXPECT_EQ(FindWindowByTitle(text), main);
  EXPECT_EQ(text, QStringLiteral("COMPACT data")) << "the caller's text stays";
}

TEST_F(FindWindowByTitleTest, NoMatchGivesNull) {
  addWindow(QStringLiteral("Alpha One"));
  QString text = QStringLiteral("Beta");
  EXPECT_EQ(FindWindowByTitle(text), nullptr);
}

TEST_F(FindWindowByTitleTest, AnEmptyTextTakesTheFirstWindowEnumerated) {
  addWindow(QStringLiteral("Alpha One"));
  addWindow(QStringLiteral("Beta Two"));
  QString text;
  ASSERT_FALSE(platform::topLevelWindows().isEmpty());
  // An empty text is part of any title, so the first window listed matches.
  EXPECT_EQ(FindWindowByTitle(text), platform::topLevelWindows().first());
}

TEST_F(FindWindowByTitleTest, OnlyTheFirst255CharactersOfATitleAreSearched) {
  // The word starts right after the 255th character, so no part of it is searched.
  addWindow(QString(255, u'x') + QStringLiteral("needle"));
  QString beyond = QStringLiteral("needle");
  EXPECT_EQ(FindWindowByTitle(beyond), nullptr);
  // 249 characters and the six of the word make exactly 255, so its last letter is the last one
  // searched.
  QWidget* within = addWindow(QString(249, u'y') + QStringLiteral("needle"));
  EXPECT_EQ(FindWindowByTitle(beyond), within);
}

TEST_F(FindWindowByTitleTest, SeveralWindowsOfOneTitleGiveTheOneTheLookUpByTitlePicks) {
  QWidget* upper = addWindow(QStringLiteral("Same Title"));
  QWidget* lower = addWindow(QStringLiteral("same title"));
  addWindow(QStringLiteral("Other"));
  QString text = QStringLiteral("title");
  // Which of the two wins is left open; the search must only agree with the look-up by whole
  // title.
  EXPECT_EQ(FindWindowByTitle(text), platform::findWindowByExactTitle(QStringLiteral("same title")));
  EXPECT_TRUE(FindWindowByTitle(text) == upper || FindWindowByTitle(text) == lower);
}

}  // namespace
