// The periodic timer: a multimedia timer expires on a thread of the system every period; each
// expiry counts and wakes the program's thread, where the tick event is made. An expiry while a
// wake is still pending only counts: the waiting tick then carries the new count.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "gui/win32_internal.h"

namespace gui {
namespace {

struct TickSource {
  std::atomic<int> count{0};
  std::atomic<bool> wakePending{false};
};

TickSource* source = nullptr;

void CALLBACK Expired(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* ticks = reinterpret_cast<TickSource*>(user);
  ticks->count.fetch_add(1);
  if (!ticks->wakePending.exchange(true)) {
    PostMessageW(detail::MessageWindow(), detail::kTickMessage, 0, 0);
  }
}

}  // namespace

namespace detail {
void DeliverTick() {
  if (!source) return;
  source->wakePending.store(false);
  Post(EventKind::TimerTick, source, source->count.load());
}
}  // namespace detail

void StartTimer(int ticksPerSecond) {
  if (source || ticksPerSecond <= 0) return;
  const int periodMs = 1000 / ticksPerSecond;
  if (periodMs <= 0) return;
  source = new TickSource;
  // Resolution 1 ms: the period stays 16 ms whole, without drift. The system restores its timer
  // resolution when the process ends.
  timeSetEvent(static_cast<UINT>(periodMs), 1, Expired, reinterpret_cast<DWORD_PTR>(source),
               TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
}

const void* TimerSource() { return source; }

}  // namespace gui
