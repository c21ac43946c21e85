// The drum player's window with its canvas, without controllers or sets: the start-up steps that
// concern the picture, then the program's own event dispatch. For the on-screen canvas test.
#include "app/controls.h"
#include "app/startup.h"
#include "gui/gui.h"
#include "picture/kit_picture.h"

int main() {
  RegisterKitPicture();
  gui::Init();
  gui::SetApplicationTitle(kApplicationTitle);
  MainWindow = gui::CreateTopLevelWindow(kWindowTitle, 40, 40, 270, 458);
  Canvas = gui::CreateCanvas(MainWindow, 0, 32, 270, 400);
  ControllerList = gui::CreateList(MainWindow, 4, 4, 120, 22);
  SetList = gui::CreateList(MainWindow, 130, 4, 120, 22);
  LoadKitPicture();
  gui::StartTimer(kTicksPerSecond);
  for (;;) {
    if (!DispatchEvent(gui::WaitEvent())) gui::EndProcess();
  }
}
