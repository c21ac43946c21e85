// The periodic timer on Linux: a kernel timer (timerfd) whose deadlines lie a whole period apart,
// watched by the program's loop like any descriptor. Each time it is readable the loop takes the
// count of expiries since the last read and hands them to the shared tick counting (gui.cpp):
// no thread of its own has to wake, and then wake the program, for every tick.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

#include "gui/system.h"

namespace gui::detail {

void StartPeriodicTimer(int periodMs) {
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return;
  itimerspec every{};
  every.it_interval.tv_sec = periodMs / 1000;
  every.it_interval.tv_nsec = (periodMs % 1000) * 1'000'000L;
  every.it_value = every.it_interval;  // the first expiry one period from now
  if (timerfd_settime(fd, 0, &every, nullptr) != 0) {
    close(fd);
    return;
  }
  auto* notifier =
      new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
    std::uint64_t expiries = 0;
    if (read(fd, &expiries, sizeof expiries) == static_cast<ssize_t>(sizeof expiries) && expiries > 0)
      TimersExpired(expiries > 1'000'000 ? 1'000'000 : static_cast<int>(expiries));
  });
}

}  // namespace gui::detail
