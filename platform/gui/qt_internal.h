#pragma once
// Shared between the Qt-side files of the GUI facility.
#include "gui/system.h"

class QWidget;

namespace gui::detail {

// The most recently created top-level window: the owner of a start-up stop's box when no window
// is active yet.
QWidget* LastWindow();

}  // namespace gui::detail
