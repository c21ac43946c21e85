// The periodic timer. A thread sleeps to absolute deadlines one period apart, so ticks do not
// drift; each expiry counts and wakes the program's thread, where the tick event is made. An
// expiry while a wake is still pending only counts: the waiting tick then carries the new count.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <thread>
#include <time.h>

#include "gui/qt_internal.h"

namespace gui {
namespace {

const QEvent::Type kTickWake = static_cast<QEvent::Type>(QEvent::registerEventType());

struct TickReceiver : QObject {
  std::atomic<int> count{0};
  std::atomic<bool> wakePending{false};

  bool event(QEvent* e) override {
    if (e->type() != kTickWake) return QObject::event(e);
    wakePending.store(false);
    detail::Post(EventKind::TimerTick, this, count.load());
    return true;
  }
};

TickReceiver* receiver = nullptr;

void RunTimer(TickReceiver* target, long periodNs) {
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
    target->count.fetch_add(1);
    if (!target->wakePending.exchange(true)) {
      QCoreApplication::postEvent(target, new QEvent(kTickWake));
    }
  }
}

}  // namespace

void StartTimer(int ticksPerSecond) {
  if (receiver || ticksPerSecond <= 0) return;
  const int periodMs = 1000 / ticksPerSecond;
  if (periodMs <= 0) return;
  receiver = new TickReceiver;
  std::thread(RunTimer, receiver, periodMs * 1'000'000L).detach();
}

const void* TimerSource() { return receiver; }

}  // namespace gui
