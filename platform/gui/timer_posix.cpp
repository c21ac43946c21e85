// The periodic timer's thread: it sleeps to absolute deadlines one period apart, so ticks do not
// drift, and hands each expiry to the shared tick counting (gui.cpp), which wakes the program.
#include <thread>
#include <time.h>

#include "gui/system.h"

namespace gui::detail {
namespace {

void RunTimer(long periodNs) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += periodNs;
    while (next.tv_nsec >= 1'000'000'000L) {
      next.tv_nsec -= 1'000'000'000L;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
    TimerExpired();
  }
}

}  // namespace

void StartPeriodicTimer(int periodMs) { std::thread(RunTimer, periodMs * 1'000'000L).detach(); }

}  // namespace gui::detail
