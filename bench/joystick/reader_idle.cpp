// btrx-reader-idle: what the controller reader thread costs at idle. It runs the program's own
// reader (the same clock, the same read of joystick ID 0, the same counting) for some seconds and
// prints the polls made and the process's CPU time as a share of one core. Not a test.
//   btrx-reader-idle [SECONDS]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "joystick/press_reader.h"
#include "joystick/winmm_read.h"

namespace {

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  std::atomic<long> polls{0};
  joystick::KeptCapabilities<JOYCAPSA> kept;
  joystick::PressReader reader([&](int) { return joystick::ReadJoystickButtons(0, kept); }, nullptr);
  reader.Take(0);  // port 0 becomes the one polled
  std::thread([&] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    joystick::EveryMillisecond([&] {
      reader.Poll();
      polls.fetch_add(1);
    });
  }).detach();
  Sleep(500);  // settled
  const long polls0 = polls.load();
  const double cpu0 = CpuSeconds();
  const ULONGLONG start = GetTickCount64();
  Sleep(static_cast<DWORD>(seconds) * 1000);
  const double wall = static_cast<double>(GetTickCount64() - start) / 1000.0;
  const double cpu = CpuSeconds() - cpu0;
  std::printf("reader: %.0f polls/s, CPU %.2f %% of one core over %.1f s\n",
              static_cast<double>(polls.load() - polls0) / wall, 100.0 * cpu / wall, wall);
  std::fflush(stdout);
  ExitProcess(0);
}
