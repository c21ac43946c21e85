/*
 * Builds the top-level window, then a canvas and two lists on it, and leaves the pointers in
 * globals that the event loop later reads.
 */
#include "app/controls.h"

#include "app/layout.h"
#include "app/startup.h"

// All four stay null until CreateWindowAndControls has run.
gui::Window* MainWindow = nullptr;
gui::Canvas* Canvas = nullptr;
gui::List* ControllerList = nullptr;
gui::List* SetList = nullptr;

void CreateWindowAndControls() {
  // Must come first, because the three calls below take MainWindow as their parent.
  MainWindow = gui::CreateTopLevelWindow(kWindowTitle, kWindowRect.x, kWindowRect.y,
                                         kWindowRect.width, kWindowRect.height);
  Canvas = gui::CreateCanvas(MainWindow, kCanvasRect.x, kCanvasRect.y, kCanvasRect.width,
                             kCanvasRect.height);
  ControllerList = gui::CreateList(MainWindow, kControllerListRect.x, kControllerListRect.y,
                                   kControllerListRect.width, kControllerListRect.height);
  SetList = gui::CreateList(MainWindow, kSetListRect.x, kSetListRect.y, kSetListRect.width,
                            kSetListRect.height);
}
