// What a wake-up alone costs on this machine: a thread that does nothing but sleep to deadlines
// one period apart (as a timer's or an audio output's thread does), its CPU time a wake. The
// floor under every periodic thread of the player: the repaint tick (16 ms), SDL's dummy audio
// driver (2 ms), an audio period of 128 frames at 48 kHz (2.667 ms).
//   gui_wake_cost [SECONDS]
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Sleeps to absolute deadlines, or (timerfd) blocks in a read of a periodic kernel timer.
void Measure(const char* what, long periodNs, double seconds, bool timerfd) {
  const long wakes = static_cast<long>(seconds * 1e9 / static_cast<double>(periodNs));
  const int fd = timerfd ? timerfd_create(CLOCK_MONOTONIC, 0) : -1;
  if (timerfd) {
    itimerspec every{};
    every.it_interval.tv_nsec = periodNs;
    every.it_value.tv_nsec = periodNs;
    timerfd_settime(fd, 0, &every, nullptr);
  }
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double start = CpuSeconds();
  for (long i = 0; i < wakes; ++i) {
    if (timerfd) {
      std::uint64_t expiries = 0;
      if (read(fd, &expiries, sizeof expiries) < 0) break;
      continue;
    }
    next.tv_nsec += periodNs;
    while (next.tv_nsec >= 1'000'000'000L) next.tv_nsec -= 1'000'000'000L, ++next.tv_sec;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
  }
  const double cpu = CpuSeconds() - start;
  if (fd >= 0) close(fd);
  std::printf("%-34s %6.0f wakes/s: %6.1f us a wake, %.3f %% of one core\n", what,
              1e9 / static_cast<double>(periodNs), 1e6 * cpu / static_cast<double>(wakes),
              100.0 * cpu / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  Measure("16 ms, sleeping to deadlines", 16'000'000L, seconds, false);
  Measure("16 ms, reading a timerfd", 16'000'000L, seconds, true);
  Measure("2 ms, sleeping to deadlines", 2'000'000L, seconds, false);
  Measure("2.667 ms, sleeping to deadlines", 2'666'667L, seconds, false);
  return 0;
}
