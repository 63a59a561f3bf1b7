// RemoveX on a real window's menu model.
#include <QWidget>
#include <gtest/gtest.h>

#include "formutil/clsMiscForm.h"
#include "platform/window_menu.h"

namespace {

// Lists the command numbers of a window's system menu in order, so the tests can compare the menu
// before and after RemoveX. Each call removes up to two items from the end, whatever they are, and
// the first call on a fresh menu thereby takes Close and its separator.
QList<std::uint32_t> commandsOf(QWidget& window) {
  QList<std::uint32_t> commands;
  for (const auto& item : platform::menuItems(platform::systemMenu(&window, false)))
    commands.append(item.command);
  return commands;
}

TEST(RemoveX, TakesCloseAndTheSeparatorAboveItAndTheCloseButton) {
  QWidget window;
  window.show();
  const QList<std::uint32_t> before = commandsOf(window);
  ASSERT_GE(before.size(), 3);
  ASSERT_EQ(before.last(), platform::syscmd::kClose);
  // A separator shows up in the list as command 0.
  ASSERT_EQ(before[before.size() - 2], 0u) << "a separator stands above Close";

  clsMiscForm form;
  form.RemoveX(window);

  EXPECT_EQ(commandsOf(window), before.mid(0, before.size() - 2));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST(RemoveX, ASecondCallRemovesTheNextTwoItemsFromTheEnd) {
  QWidget window;
  const QList<std::uint32_t> before = commandsOf(window);
  clsMiscForm form;
  form.RemoveX(window);
  form.RemoveX(window);
  // Two calls at two items each leave the first size - 4 entries.
  EXPECT_EQ(commandsOf(window), before.mid(0, before.size() - 4));
}

TEST(RemoveX, AMenuWithFewerThanTwoItemsLosesWhatItHas) {
  QWidget window;
  clsMiscForm form;
  // Ten calls ask for up to twenty removals, so the later ones meet an empty menu.
  for (int i = 0; i < 10; ++i) form.RemoveX(window);
  EXPECT_TRUE(commandsOf(window).isEmpty());
}

}  // namespace
