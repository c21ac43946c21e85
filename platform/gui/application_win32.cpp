// The toolkit's start, the event queue's blocking wait, the start-up stop and the end of the
// process, on the Win32 API.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "process/process.h"
#include "gui/startup_stop.h"
#include "gui/win32_internal.h"

namespace gui {
namespace {

bool started = false;
std::string applicationTitle;
EventQueue queue;
std::function<void(int, bool)> keyObserver;
HWND messageWindow = nullptr;

// Delayed actions of RunLater, by their timer id on the message window.
std::map<UINT_PTR, std::function<void()>> laterActions;
UINT_PTR nextLaterId = 1;

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == detail::kTickMessage) {
    detail::DeliverTick();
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

// Key presses and releases (repeats left out) for a tool that watches the keyboard.
void ObserveKey(const MSG& msg) {
  if (!keyObserver) return;
  if (msg.message == WM_KEYDOWN && !(msg.lParam & (LPARAM{1} << 30))) {
    keyObserver(static_cast<int>(msg.wParam), true);
  } else if (msg.message == WM_KEYUP) {
    keyObserver(static_cast<int>(msg.wParam), false);
  }
}

}  // namespace

namespace detail {
EventQueue& Queue() { return queue; }
void Post(EventKind kind, const void* source, int data) { queue.Push(Event{kind, source, data}); }
HWND MessageWindow() { return messageWindow; }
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

void SetApplicationTitle(const std::string& title) { applicationTitle = title; }
const std::string& ApplicationTitle() { return applicationTitle; }

Event WaitEvent() {
  Event event;
  while (!queue.Pop(&event)) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) EndProcess();  // WM_QUIT: nothing of the program's asks for it
    if (got < 0) continue;
    ObserveKey(msg);
    if (detail::MoveFocusBetweenLists(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return event;
}

bool PostEvent(const Event& event) { return queue.Push(event); }

// Controllers are read at every tick on Windows; no descriptor wakes the loop.
void WatchDescriptor(int, const void*) {}
void UnwatchDescriptor(int) {}

void ObserveKeys(std::function<void(int key, bool down)> observer) {
  keyObserver = std::move(observer);
}

void RunLater(int milliseconds, std::function<void()> action) {
  const UINT_PTR id = nextLaterId++;
  laterActions[id] = std::move(action);
  SetTimer(messageWindow, id, static_cast<UINT>(milliseconds > 0 ? milliseconds : 0), nullptr);
}

void detail::ShowStartupStopBox(const std::string& text) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = detail::LastWindow();
  const HWND focus = GetFocus();
  MessageBoxA(owner, text.c_str(), applicationTitle.c_str(),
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
