#pragma once
// The start-up stop's shared rule, and what each system's files provide for it.
#include <string>

namespace gui::detail {

// Shows the information box with the text, captioned with the application title, modal to the
// active window (or the last one made) and on top, with one OK button; returns when it is
// dismissed. One per system: the Qt or the Win32 message box.
void ShowStartupStopBox(const std::string& text);

}  // namespace gui::detail
