// The GUI facility's rules on every system: the event queue and what posts into it, from the
// program's thread and from any other; the application title; redraw requests; the timer's tick
// counting and coalescing; the blocking wait; the key observer. The system's files supply the
// controls, the message wait and the wake-up of the program's thread (gui/system.h).
#include <atomic>
#include <mutex>

#include "gui/system.h"

namespace gui {
namespace {

std::string applicationTitle;
EventQueue queue;

// Events posted from other threads wait here until the program's thread takes them. The inbox
// coalesces as the queue does, so a loop held busy finds one controller input and one tick per
// source, however many came. One wake-up is on its way at a time.
std::mutex inboxLock;
EventQueue inbox;
bool wakeSent = false;

// The repaint timer: expiries counted on the timer's thread, the count carried by the tick.
struct Ticks {
  std::atomic<int> count{0};
  bool started = false;
};
Ticks ticks;

std::function<void(Key, bool)> keyObserver;

}  // namespace

namespace detail {

EventQueue& Queue() { return queue; }

void Post(EventKind kind, const void* source, int data) { queue.Push(Event{kind, source, data}); }

void ReportChoice(ChoiceRecord& record, const void* list, int index) {
  if (record.Choose(index)) Post(EventKind::ListAction, list, index);
}

void TakeInbox() {
  EventQueue arrived;
  {
    std::lock_guard<std::mutex> hold(inboxLock);
    arrived = inbox;
    inbox = EventQueue();
    wakeSent = false;
  }
  Event event;
  while (arrived.Pop(&event)) queue.Push(event);
}

void KeyChanged(Key key, bool down) {
  if (keyObserver && key != Key::Other) keyObserver(key, down);
}

void TimerExpired() {
  const int count = ticks.count.fetch_add(1) + 1;
  PostFromAnyThread(Event{EventKind::TimerTick, &ticks, count});
}

void TimersExpired(int expiries) {
  const int count = ticks.count.fetch_add(expiries) + expiries;
  Post(EventKind::TimerTick, &ticks, count);
}

}  // namespace detail

void SetApplicationTitle(const std::string& title) { applicationTitle = title; }
const std::string& ApplicationTitle() { return applicationTitle; }

Event WaitEvent() {
  Event event;
  while (!queue.Pop(&event)) detail::WaitForMessages();
  return event;
}

bool PostEvent(const Event& event) { return queue.Push(event); }

bool PostFromAnyThread(const Event& event) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(inboxLock);
    if (!inbox.Push(event)) return false;
    wake = !wakeSent;
    wakeSent = true;
  }
  if (wake && !detail::WakeProgramThread()) {
    std::lock_guard<std::mutex> hold(inboxLock);
    wakeSent = false;  // the next post tries again
  }
  return true;
}

void RedrawRequest(Canvas* canvas) { detail::Post(EventKind::CanvasPaint, canvas); }

int TimerPeriodMs(int ticksPerSecond) { return ticksPerSecond > 0 ? 1000 / ticksPerSecond : 0; }

void StartTimer(int ticksPerSecond) {
  const int periodMs = TimerPeriodMs(ticksPerSecond);
  if (ticks.started || periodMs <= 0) return;
  ticks.started = true;
  detail::StartPeriodicTimer(periodMs);
}

const void* TimerSource() { return ticks.started ? &ticks : nullptr; }

void ObserveKeys(std::function<void(Key key, bool down)> observer) {
  keyObserver = std::move(observer);
  detail::WatchKeys();
}

}  // namespace gui
