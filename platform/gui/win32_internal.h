#pragma once
// Shared between the Win32 files of the GUI facility.
#include <windows.h>

#include "gui/gui.h"

namespace gui::detail {

// The queue every control posts into.
EventQueue& Queue();
void Post(EventKind kind, const void* source, int data = 0);

// A message-only window of the program's thread. Messages posted to a window, unlike messages
// posted to the thread, are also delivered while the system runs a modal loop (a window being
// dragged, a message box), so the timer wakes the program through it.
HWND MessageWindow();
inline constexpr UINT kTickMessage = WM_APP + 1;
// Makes the tick event; runs on the program's thread when kTickMessage arrives.
void DeliverTick();

// The most recently created top-level window: the owner of a start-up stop's box when no window
// is active.
HWND LastWindow();
// Tab and Shift+Tab between the drop-down lists: true when the key was taken.
bool MoveFocusBetweenLists(const MSG& msg);
// Registers the window classes of the controls; called once by Init.
void RegisterControlClasses();

}  // namespace gui::detail
