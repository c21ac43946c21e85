#pragma once
// Shared between the Qt-side files of the GUI facility.
#include "gui/gui.h"

class QWidget;

namespace gui::detail {

// The queue every control posts into; waking the wait happens through Qt's own loop.
EventQueue& Queue();
void Post(EventKind kind, const void* source, int data = 0);
// The most recently created top-level window: the owner of a start-up stop's box when no window
// is active yet.
QWidget* LastWindow();

}  // namespace gui::detail
