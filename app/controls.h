#pragma once
// The window and its controls. Created during start-up; they live until the process ends.
#include "gui/gui.h"

extern gui::Window* MainWindow;
extern gui::Canvas* Canvas;
extern gui::List* ControllerList;
extern gui::List* SetList;

// Makes the window and its controls where app/layout.h places them (the toolkit must be started).
void CreateWindowAndControls();
