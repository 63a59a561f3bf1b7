// A long step on its worker: the calling thread's event loop is served
// while it works, each figure reaches the bar and the UI seam as it comes,
// the end reaches both once the step has finished, and the step's answer or
// exception comes back to the caller. The wait itself yields nothing.
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "engine/yielding_work.h"
#include "platform/scripted_ui.h"

namespace {

using Figure = std::pair<std::uint64_t, std::uint64_t>;

TEST(RunYielding, ServesTheEventLoopAndDeliversEachFigureOnTheCallingThread) {
  platform::ScriptedUiScope scripted;
  QThread* const caller = QThread::currentThread();
  std::vector<Figure> onTheBar;
  bool barOnTheCaller = true;
  const engine::ProgressBar bar = [&](std::uint64_t done, std::uint64_t total) {
    barOnTheCaller = barOnTheCaller && QThread::currentThread() == caller;
    onTheBar.emplace_back(done, total);
  };
  // The step goes on only once the caller's event loop has shown it the
  // figure it told: the delivery happens while the step still works.
  std::atomic<int> seen{0};
  int ticks = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    seen = static_cast<int>(onTheBar.size());
  });
  tick.start();

  const int answer = engine::RunYielding(
      [&](const engine::WorkProgress& progress) {
        for (std::uint64_t done = 1; done <= 3; ++done) {
          progress(done, 3);
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (seen < static_cast<int>(done) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 42;
      },
      bar);

  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(barOnTheCaller);
  EXPECT_EQ(onTheBar, (std::vector<Figure>{{1, 3}, {2, 3}, {3, 3}, {0, 0}}));
  const QList<QPair<std::uint64_t, std::uint64_t>> told{{1, 3}, {2, 3}, {3, 3}, {0, 0}};
  EXPECT_EQ(scripted->progress(), told) << "the UI seam hears the same figures, then the end";
  EXPECT_GE(ticks, 3) << "the event loop ran while the step worked";
  EXPECT_EQ(scripted->yields(), 0) << "the wait polls nothing";
}

TEST(RunYielding, AStepsExceptionReachesTheCallerAndTheShowingEnds) {
  platform::ScriptedUiScope scripted;
  EXPECT_THROW(engine::RunYielding([](const engine::WorkProgress& progress) -> int {
                 progress(1, 2);
                 throw std::runtime_error("the disk went away");
               }),
               std::runtime_error);
  ASSERT_FALSE(scripted->progress().isEmpty());
  EXPECT_EQ(scripted->progress().last(), (QPair<std::uint64_t, std::uint64_t>(0, 0)));
}

}  // namespace
