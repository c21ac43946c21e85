#include "app/startup.h"

#include "audio/audio.h"
#include "app/controls.h"
#include "joystick/joystick.h"
#include "pads/pads.h"
#include "picture/kit_picture.h"
#include "voices/voices.h"

void StartUp() {
  RegisterKitPicture();

  gui::Init();
  joystick::Init();
  audio::Init();

  gui::SetApplicationTitle(kApplicationTitle);

  MainWindow = gui::CreateTopLevelWindow(kWindowTitle, 40, 40, 270, 458);
  Canvas = gui::CreateCanvas(MainWindow, 0, 32, 270, 400);
  ControllerList = gui::CreateList(MainWindow, 4, 4, 120, 22);
  SetList = gui::CreateList(MainWindow, 130, 4, 120, 22);

  LoadKitPicture();

  gui::StartTimer(kTicksPerSecond);

  ListControllers();
  WatchControllers();
  ScanSets();
}
