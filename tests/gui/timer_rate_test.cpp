// Measures the repaint timer's rate through the real event queue: 60 ticks a second asked gives a
// 16 ms period, so 62.5 ticks a second over a long run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gui/gui.h"

TEST(Timer, SixtyAskedGivesSixtyTwoAndAHalfTicksPerSecond) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  gui::StartTimer(60);

  using Clock = std::chrono::steady_clock;
  const auto first = gui::WaitEvent();
  ASSERT_EQ(first.kind, gui::EventKind::TimerTick);
  ASSERT_EQ(first.source, gui::TimerSource());
  const auto start = Clock::now();
  int lastCount = first.data;
  int events = 0;
  while (Clock::now() - start < std::chrono::milliseconds(3000)) {
    const auto e = gui::WaitEvent();
    ASSERT_EQ(e.kind, gui::EventKind::TimerTick);
    EXPECT_GT(e.data, lastCount) << "the tick count only grows";
    lastCount = e.data;
    ++events;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double rate = (lastCount - first.data) / seconds;
  std::printf("timer: %d ticks (%d tick events) in %.3f s = %.2f ticks/s (62.5 expected)\n",
              lastCount - first.data, events, seconds, rate);
  EXPECT_NEAR(rate, 62.5, 62.5 * 0.02);
}
