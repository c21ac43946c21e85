// The repaint timer's rate through the real event queue: the ticks counted over a stretch of the
// monotonic clock (3 seconds, or the seconds given). 60 ticks a second asked gives a 16 ms
// period, so 62.5 ticks a second are expected. Prints the figures, and the process's CPU time a
// tick: the toolkit's and the timer's own cost of a tick that nothing else wakes the loop for.
// Qt's offscreen platform unless QT_QPA_PLATFORM names another (xcb with DISPLAY set).
//   gui_timer_rate [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gui/gui.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::Init();
  const int asked = 60;
  gui::StartTimer(asked);

  using Clock = std::chrono::steady_clock;
  const gui::Event first = gui::WaitEvent();
  const auto start = Clock::now();
  const std::clock_t cpuStart = std::clock();
  int last = first.data;
  int events = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    const gui::Event e = gui::WaitEvent();
    if (e.kind != gui::EventKind::TimerTick) continue;
    last = e.data;
    ++events;
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const double expected = 1000.0 / gui::TimerPeriodMs(asked);
  std::printf("timer: %d asked, period %d ms: %d ticks (%d tick events) in %.3f s = %.2f ticks/s "
              "(%.1f expected, %+.2f %%)\n",
              asked, gui::TimerPeriodMs(asked), last - first.data, events, took,
              (last - first.data) / took, expected,
              100.0 * ((last - first.data) / took - expected) / expected);
  std::printf("timer: the process's CPU time %.1f ms: %.1f us a tick, %.3f %% of one core\n",
              1e3 * cpu, 1e6 * cpu / (last - first.data), 100.0 * cpu / took);
  return 0;
}
