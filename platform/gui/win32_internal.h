#pragma once
// Shared between the Win32 files of the GUI facility.
#include <windows.h>

#include "gui/system.h"

namespace gui::detail {

// The most recently created top-level window: the owner of a start-up stop's box when no window
// is active.
HWND LastWindow();
// Tab and Shift+Tab between the drop-down lists: true when the key was taken.
bool MoveFocusBetweenLists(const MSG& msg);
// Registers the window classes of the controls; called once by Init.
void RegisterControlClasses();

}  // namespace gui::detail
