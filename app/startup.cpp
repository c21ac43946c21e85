/*
 * Brings the program up in three steps, each relying on the one before.
 */
#include "app/startup.h"

#include "audio/audio.h"
#include "app/controls.h"
#include "joystick/joystick.h"
#include "pads/pads.h"
#include "picture/kit_picture.h"
#include "voices/voices.h"

void StartWindow() {
  RegisterKitPicture();

  gui::Init();
  joystick::Init();
  audio::Init();

  gui::SetApplicationTitle(kApplicationTitle);

  // Needs gui::Init to have run.
  CreateWindowAndControls();

  LoadKitPicture();
}

void StartControllersAndSets() {
  ListControllers();
  WatchControllers();
  WatchAudioOutput();
  ScanSets();
}

// At 60 ticks per second, a repaint is requested about every 16.7 ms.
void StartTicks() { gui::StartTimer(kTicksPerSecond); }

void StartUp() {
  StartWindow();
  StartControllersAndSets();
  StartTicks();
}
