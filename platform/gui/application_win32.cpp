// The Win32 side of the GUI facility: the start, the message wait and the wake-up of the
// program's thread, doorbells, the window's keys, delayed actions, the start-up stop's box and
// the end of the process.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "process/process.h"
#include "gui/startup_stop.h"
#include "gui/win32_internal.h"

namespace gui {

// A doorbell: its event, and whether a ring is on its way, so that rings coalesce.
struct Doorbell {
  EventKind kind;
  const void* source;
  std::atomic<bool> rung{false};
};

namespace {

bool started = false;
// A message-only window of the program's thread. Messages posted to a window, unlike messages
// posted to the thread, are also delivered while the system runs a modal loop (a window being
// dragged, a message box), so other threads wake the program through it.
HWND messageWindow = nullptr;
constexpr UINT kWakeMessage = WM_APP + 1;
// A doorbell's ring, the bell in lParam.
constexpr UINT kDoorbellMessage = WM_APP + 2;

// Delayed actions of RunLater, by their timer id on the message window.
std::map<UINT_PTR, std::function<void()>> laterActions;
UINT_PTR nextLaterId = 1;

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWakeMessage) {
    detail::TakeInbox();
    return 0;
  }
  if (message == kDoorbellMessage) {
    auto* bell = reinterpret_cast<Doorbell*>(lParam);
    // Cleared first: a ring from here on posts again.
    bell->rung.store(false);
    detail::Post(bell->kind, bell->source);
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(hwnd, wParam);
    const auto it = laterActions.find(wParam);
    if (it != laterActions.end()) {
      const std::function<void()> action = std::move(it->second);
      laterActions.erase(it);
      action();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

Key KeyOf(WPARAM virtualKey) {
  if (virtualKey >= '0' && virtualKey <= '9') {
    return static_cast<Key>(static_cast<int>(Key::Digit0) + static_cast<int>(virtualKey - '0'));
  }
  return Key::Other;
}

// Key presses and releases (repeats left out) for a tool that watches the keyboard.
void ObserveKey(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && !(msg.lParam & (LPARAM{1} << 30))) {
    detail::KeyChanged(KeyOf(msg.wParam), true);
  } else if (msg.message == WM_KEYUP) {
    detail::KeyChanged(KeyOf(msg.wParam), false);
  }
}

}  // namespace

namespace detail {

void WaitForMessages() {
  MSG msg;
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0) EndProcess();  // WM_QUIT: nothing of the program's asks for it
  if (got < 0) return;
  ObserveKey(msg);
  if (MoveFocusBetweenLists(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool WakeProgramThread() {
  return messageWindow && PostMessageW(messageWindow, kWakeMessage, 0, 0);
}

void WatchKeys() {}  // the message wait passes every key on

}  // namespace detail

void Init() {
  if (started) return;
  started = true;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  detail::RegisterControlClasses();
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = MessageWindowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"BtrxDrumsMessages";
  RegisterClassExW(&cls);
  messageWindow = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  cls.hInstance, nullptr);
}

Doorbell* MakeDoorbell(EventKind kind, const void* source) {
  if (!messageWindow) return nullptr;
  return new Doorbell{kind, source};
}

void Ring(Doorbell* bell) {
  if (!bell || bell->rung.exchange(true)) return;
  if (!PostMessageW(messageWindow, kDoorbellMessage, 0, reinterpret_cast<LPARAM>(bell))) {
    bell->rung.store(false);
  }
}

// Windows has no descriptors to watch: controllers wake the loop through PostFromAnyThread.
void WatchDescriptor(int, const void*) {}
void UnwatchDescriptor(int) {}

void RunLater(int milliseconds, std::function<void()> action) {
  const UINT_PTR id = nextLaterId++;
  laterActions[id] = std::move(action);
  SetTimer(messageWindow, id, static_cast<UINT>(milliseconds > 0 ? milliseconds : 0), nullptr);
}

void detail::ShowStartupStopBox(const std::string& text) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = detail::LastWindow();
  const HWND focus = GetFocus();
  MessageBoxA(owner, text.c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
  if (focus) SetFocus(focus);
}

void EndProcess() {
  // Only what the program itself wrote: a stream of a stalled audio output could hold the end up.
  std::fflush(stdout);
  // Facilities register their exit-time clean-up with process::AtQuickExit: audio output stops
  // there, and the lines still waiting for standard output go out.
  process::QuickExit(0);
}

}  // namespace gui
