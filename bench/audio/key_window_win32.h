#pragma once
// The window of a client that strike-to-sink-windows.sh strikes: visible, with its title, calling
// `key` for each key pressed on it (not for the key's repeats) from its window procedure, and
// `afterEach` (when given) after every message its loop dispatches.
#include <windows.h>

namespace keywindow {

inline void (*onKey)() = nullptr;

inline LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_KEYDOWN:
      if ((l & (1 << 30)) == 0 && onKey != nullptr) onKey();  // not a repeat
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

// Runs until the window is closed: 0, or 1 when the window could not be made.
inline int Run(const wchar_t* className, const wchar_t* title, void (*key)(),
               void (*afterEach)() = nullptr) {
  onKey = key;
  WNDCLASSW cls{};
  cls.lpfnWndProc = Procedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = className;
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&cls);
  if (CreateWindowW(className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                    nullptr, cls.hInstance, nullptr) == nullptr) {
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (afterEach != nullptr) afterEach();
  }
  return 0;
}

}  // namespace keywindow
