#include "app/controls.h"

gui::Window* MainWindow = nullptr;
gui::Canvas* Canvas = nullptr;
gui::List* ControllerList = nullptr;
gui::List* SetList = nullptr;
