// The window-menu model and what removing its Close command does to a real
// window under the offscreen platform.
#include "platform/window_menu.h"
#include "platform/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Reduces the menu to its command numbers in order, so a whole menu can be compared at once. The
// separator appears as 0.
QList<std::uint32_t> commands(MenuHandle menu) {
  QList<std::uint32_t> list;
  for (const auto& item : menuItems(menu)) list.append(item.command);
  return list;
}

// The caption's close box (or Alt+F4): the window system delivers a
// spontaneous close event to the native window, as the offscreen platform
// has no caption to click.
bool closeFromWindowSystem(QWidget& window) {
  // Marked as spontaneous, the event looks as if it came from the window system, unlike the one
  // sent by QWidget::close(). The window must have been shown before, because windowHandle() is
  // null until the native window exists.
  QCloseEvent event;
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(window.windowHandle(), &event);
  QApplication::processEvents();
  // A closed window is hidden, so visibility tells whether the event was accepted.
  return !window.isVisible();
}

TEST(WindowMenu, StartsAsThePlatformMakesIt) {
  QWidget window;
  // The second argument asks for a reset when true; false just fetches the menu.
  MenuHandle menu = systemMenu(&window, false);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(systemMenu(&window, false), menu);  // one menu per window
  EXPECT_EQ(menuItemCount(menu), 7);
  EXPECT_EQ(commands(menu), (QList<std::uint32_t>{syscmd::kRestore, syscmd::kMove, syscmd::kSize,
                                                  syscmd::kMinimize, syscmd::kMaximize, 0,
                                                  syscmd::kClose}));
  EXPECT_EQ(systemMenu(nullptr, false), nullptr);
  // -1 marks a missing menu and stays distinct from 0, the count of a menu that has been emptied.
  EXPECT_EQ(menuItemCount(nullptr), -1);
}

TEST(WindowMenu, FixedWindowWithoutBoxesHasThoseItemsDisabled) {
  QWidget window(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Equal minimum and maximum sizes are what make the border fixed and the Size item useless.
  window.setFixedSize(369, 154);
  const auto items = menuItems(systemMenu(&window, false));
  ASSERT_EQ(items.size(), 7);
  EXPECT_FALSE(items[0].enabled);  // Restore: already normal
  EXPECT_TRUE(items[1].enabled);   // Move
  EXPECT_FALSE(items[2].enabled);  // Size: fixed border
  EXPECT_FALSE(items[3].enabled);  // Minimize: no box
  // Index 5, skipped after this line, is the separator.
  EXPECT_FALSE(items[4].enabled);  // Maximize: no box
  EXPECT_TRUE(items[6].enabled);   // Close
}

TEST(WindowMenu, RemovingTheLastTwoItemsTakesCloseAway) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Repair/Compact Database"));
  MenuHandle menu = systemMenu(&window, false);
  // Read once, before any removal. With 7 items the calls take position 6, Close, and then 5, the
  // separator. Going from the end keeps the second position valid; the other way round, Close
  // would move down to 5 and position 6 would no longer exist.
  const int count = menuItemCount(menu);
  EXPECT_TRUE(removeMenu(menu, count - 1, kMfByPosition | kMfRemove));
  EXPECT_TRUE(removeMenu(menu, count - 2, kMfByPosition | kMfRemove));
  EXPECT_TRUE(drawMenuBar(&window));
  EXPECT_EQ(menuItemCount(menu), 5);
  EXPECT_EQ(commands(menu).last(), syscmd::kMaximize);
  // The change reaches the real window, not just the menu model: the close button flag is gone
  // while the title bar stays.
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));

  window.show();
  // The native window has to exist before an event can be delivered to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_FALSE(closeFromWindowSystem(window)) << "the caption must not close the window";
  EXPECT_TRUE(window.isVisible());
  // The refusal covers close events from the window system; a call to close() from the code still
  // goes through.
  EXPECT_TRUE(window.close()) << "the program's own close still works";
  EXPECT_FALSE(window.isVisible());
}

TEST(WindowMenu, RemovalOnAShownWindowKeepsItShownAndRevertBringsCloseBack) {
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  MenuHandle menu = systemMenu(&window, false);
  EXPECT_TRUE(removeMenu(menu, syscmd::kClose, kMfByCommand | kMfRemove));
  // Changing the flags of a Qt window hides it, so the removal has to show it again if it was
  // visible.
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(closeFromWindowSystem(window));

  // A reset returns no handle. The menu is fetched anew on the next line, and the old pointer is
  // not used again.
  EXPECT_EQ(systemMenu(&window, true), nullptr);
  EXPECT_EQ(menuItemCount(systemMenu(&window, false)), 7);
  // Either form means a close button: the flag is set outright, or the window is not customized
  // and gets the platform's usual buttons.
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint) ||
              !window.windowFlags().testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(closeFromWindowSystem(window));
}

TEST(WindowMenu, RemovalOfWhatIsNotThereChangesNothing) {
  QWidget window;
  MenuHandle menu = systemMenu(&window, false);
  // Positions run from 0 to 6, so 7 is the first one past the end.
  EXPECT_FALSE(removeMenu(menu, 7, kMfByPosition));
  EXPECT_FALSE(removeMenu(menu, 0x1234, kMfByCommand));
  EXPECT_FALSE(removeMenu(nullptr, 0, kMfByPosition));
  EXPECT_FALSE(drawMenuBar(nullptr));
  EXPECT_EQ(menuItemCount(menu), 7);
  // A menu emptied from the end loses what it has, then refuses further removals.
  for (int i = 6; i >= 0; --i) EXPECT_TRUE(removeMenu(menu, static_cast<std::uint32_t>(i), kMfByPosition));
  // An emptied menu still exists and reports 0, not the -1 of a null handle.
  EXPECT_EQ(menuItemCount(menu), 0);
  EXPECT_FALSE(removeMenu(menu, 0, kMfByPosition));
}

TEST(Windows, EnumerationTitlesPlacementAndFront) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("Repair/Compact Database"));
  QWidget other;
  other.setWindowTitle(QStringLiteral("Another"));
  EXPECT_TRUE(topLevelWindows().contains(&main));  // hidden windows count too
  EXPECT_EQ(windowText(&main), QStringLiteral("Repair/Compact Database"));
  EXPECT_EQ(windowText(nullptr), QString());
  // The whole title must match, but letter case is ignored; the next check shows that a leading
  // part is not enough.
  EXPECT_EQ(findWindowByExactTitle(QStringLiteral("repair/compact DATABASE")), &main);
  EXPECT_EQ(findWindowByExactTitle(QStringLiteral("Repair")), nullptr);

  main.showMinimized();
  EXPECT_EQ(showState(&main), ShowState::Minimized);
  setShowState(&main, ShowState::Normal);
  EXPECT_EQ(showState(&main), ShowState::Normal);
  setShowState(&main, ShowState::Maximized);
  EXPECT_EQ(showState(&main), ShowState::Maximized);
  // Hidden on purpose, since bringToFront must show the window as well as raise it.
  other.hide();
  bringToFront(&other);
  EXPECT_TRUE(other.isVisible());
}

}  // namespace
