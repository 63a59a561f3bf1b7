// The waits (Delay, Mini_Delay) and the single-instance guard when this is
// the only copy.
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <limits>

#include "core/failure.h"
#include "formutil/clsMiscForm.h"
#include "formutil/tick_count.h"
#include "platform/scripted_ui.h"

namespace {

// Counts the yields that the scripted UI records to tell whether and how long a wait ran, and
// checks the instance guard with no second copy running. Bad arguments must fail with zero yields,
// which shows that they are checked before the loop starts.
TEST(MiniDelay, ZeroOrANegativeAmountReturnsAfterOnePass) {
  for (std::int32_t amount : {0, -5, std::numeric_limits<std::int32_t>::min() / 2}) {
    platform::ScriptedUiScope scripted;
    clsMiscForm form;
    form.Mini_Delay(amount);
    EXPECT_EQ(scripted->yields(), 1) << "amount " << amount;
  }
}

TEST(MiniDelay, AnEndBeyondTheCounterRangeFailsWithOverflowBeforeWaiting) {
  // The overflow needs a positive count: 1 + 2147483647 leaves the 32-bit range, while 0 or a
  // negative count plus that amount still fits.
  if (formutil::tickCount() <= 0)
    GTEST_SKIP() << "the 32-bit tick count is not positive on this machine now";
  platform::ScriptedUiScope scripted;
  clsMiscForm form;
  std::int32_t amount = std::numeric_limits<std::int32_t>::max();
  try {
    form.Mini_Delay(amount);
    FAIL() << "no overflow";
  } catch (const mervane::Failure& failure) {
    EXPECT_EQ(failure.number(), mervane::errnum::kOverflow);
  }
  EXPECT_EQ(scripted->yields(), 0);
}

TEST(Delay, ZeroSecondsEndsOnceTheClockPassesThePresentSecond) {
  platform::ScriptedUiScope scripted;
  clsMiscForm form;
  std::int16_t amount = 0;
  form.Delay(amount);
  EXPECT_GE(scripted->yields(), 2) << "two yields a pass";
  // An odd number would mean that the wait stopped in the middle of a pass.
  EXPECT_EQ(scripted->yields() % 2, 0);
}

TEST(Delay, AnUnknownUnitFailsBeforeWaiting) {
  platform::ScriptedUiScope scripted;
  clsMiscForm form;
  std::int16_t amount = 1;
  QString unit = QStringLiteral("fortnight");
  try {
    form.Delay(amount, unit);
    FAIL() << "the unit was accepted";
  } catch (const mervane::Failure& failure) {
    EXPECT_EQ(failure.number(), 5);
  }
  EXPECT_EQ(scripted->yields(), 0);
  // Both arguments are passed as variables the call could change, so they are checked after the
  // failure.
  EXPECT_EQ(amount, 1);
  EXPECT_EQ(unit, QStringLiteral("fortnight"));
}

TEST(IsAnotherInstance, TheOnlyCopyGetsFalseAndKeepsItsTitle) {
  // Read before the call so that any change the guard made to the title would show.
  const QString title = QGuiApplication::applicationDisplayName();
  clsMiscForm form;
  QString name = QStringLiteral("Something Else");
  EXPECT_FALSE(form.IsAnotherInstance(name));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), title);
  EXPECT_EQ(name, QStringLiteral("Something Else"));
}

}  // namespace
