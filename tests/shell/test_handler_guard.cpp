// A failure that reaches the top of a button handler is shown in a box and
// the program runs on.
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/failure.h"
#include "platform/scripted_ui.h"
#include "shell/handler_guard.h"

namespace {

// Runs small bodies through shell::runGuarded under a scripted UI and checks which box, if any,
// comes out. A body that throws leads to one error box whose text ends with the handler's name in
// parentheses; a mervane::Failure also has its number put in front, and a body that returns
// normally shows nothing.
TEST(HandlerGuard, ReportsAFailureInABoxAndReturns) {
  platform::ScriptedUiScope scripted;
  scripted->expectBox({QStringLiteral("Error 75: The folder /srv/x cannot be written. (btnCompact_Click)"),
                       QString(), platform::Buttons::OK, platform::Icon::Error, false},
                      platform::kOK);
  shell::runGuarded(QStringLiteral("btnCompact_Click"), [] {
    throw mervane::Failure(75, "The folder /srv/x cannot be written.");
  });
  // Reached only because runGuarded returned and did not let the exception out.
  EXPECT_EQ(scripted->boxes().size(), 1);
}

TEST(HandlerGuard, ReportsAnyOtherExceptionToo) {
  platform::ScriptedUiScope scripted;
  scripted->expectBox({QStringLiteral("out of range (btnExit_Click)"), QString(),
                       platform::Buttons::OK, platform::Icon::Error, false},
                      platform::kOK);
  shell::runGuarded(QStringLiteral("btnExit_Click"), [] { throw std::out_of_range("out of range"); });
}

TEST(HandlerGuard, ABodyThatSucceedsShowsNothing) {
  platform::ScriptedUiScope scripted;
  int runs = 0;
  shell::runGuarded(QStringLiteral("x"), [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(scripted->boxes().isEmpty());
}

}  // namespace
