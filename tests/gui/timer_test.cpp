// The repaint timer's rules without a clock: the period a rate gives, and the tick count the
// ticks carry (the facility's own count of expiries, coalesced like every tick). The rate the
// real timer reaches is measured by bench/gui/timer_rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "gui/gui.h"
#include "gui/system.h"

namespace {

struct PeriodCase {
  int ticksPerSecond;
  int periodMs;
};

TEST(Timer, PeriodIsWholeMillisecondsWithTheFractionDropped) {
  const PeriodCase cases[] = {
      {60, 16},  // the program's rate: 62.5 ticks a second
      {125, 8}, {1000, 1}, {30, 33}, {1, 1000},
      {1001, 0},  // under a millisecond: no timer
      {0, 0},     {-5, 0},
  };
  for (const PeriodCase& c : cases) {
    EXPECT_EQ(gui::TimerPeriodMs(c.ticksPerSecond), c.periodMs) << c.ticksPerSecond << " a second";
  }
}

// Expiries that come while the program's thread is busy make one tick carrying the count of all;
// the real timer's expiries go on counting from there.
TEST(Timer, TicksCarryTheCountOfExpiriesCoalesced) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  std::thread([] {
    for (int i = 0; i < 3; ++i) gui::detail::TimerExpired();
  }).join();
  const gui::Event held = gui::WaitEvent();
  ASSERT_EQ(held.kind, gui::EventKind::TimerTick);
  EXPECT_EQ(held.data, 3);

  gui::StartTimer(60);
  int last = held.data;
  for (int i = 0; i < 10; ++i) {
    const gui::Event e = gui::WaitEvent();
    ASSERT_EQ(e.kind, gui::EventKind::TimerTick);
    EXPECT_EQ(e.source, gui::TimerSource());
    EXPECT_GT(e.data, last) << "the count only grows";
    last = e.data;
  }
}

}  // namespace
