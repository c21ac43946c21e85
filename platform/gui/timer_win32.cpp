// The periodic timer: a multimedia timer expires on a thread of the system every period and hands
// each expiry to the shared tick counting (gui.cpp), which wakes the program.
#include <windows.h>
#include <mmsystem.h>

#include "gui/win32_internal.h"

namespace gui::detail {
namespace {

void CALLBACK Expired(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { TimerExpired(); }

}  // namespace

void StartPeriodicTimer(int periodMs) {
  // Resolution 1 ms: the period stays whole, without drift. The system restores its timer
  // resolution when the process ends.
  timeSetEvent(static_cast<UINT>(periodMs), 1, Expired, 0,
               TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
}

}  // namespace gui::detail
