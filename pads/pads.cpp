// The drum pads: the controllers found at start-up fill ControllerList, and every scan turns the
// presses of the selected controller's mapped buttons into voices.
#include "pads/pads.h"

#include <algorithm>

#include "app/controls.h"
#include "gui/gui.h"
#include "joystick/joystick.h"

const std::array<PadMapRow, 6> PadMap = {{
    {1, VoiceId::Green},
    {2, VoiceId::Red},
    {3, VoiceId::Yellow},
    {4, VoiceId::Bass},
    {5, VoiceId::Orange},
    {0, VoiceId::Blue},
}};

void ListControllers() {
  if (joystick::ControllerCount() == 0) gui::StartupStop("No joystick found!");
  // The second enumeration fixes the ports for the rest of the run. Should the controllers have
  // gone in between, the list stays empty with nothing selected, and the scans read nothing.
  const int count = joystick::ControllerCount();
  for (int port = 0; port < count; ++port) {
    gui::AppendItem(ControllerList, joystick::ControllerName(port));
  }
  if (count > 0) gui::SelectItem(ControllerList, 0);
}

void WatchControllers() {
  // Input that no descriptor announces (a virtual kit; on Windows every kit) comes from other
  // threads.
  joystick::OnInput([] { gui::PostFromAnyThread({gui::EventKind::ControllerInput, ControllerList}); });
  const int count = std::min(gui::ItemCount(ControllerList), joystick::kReadPorts);
  for (int port = 0; port < count; ++port) {
    const int fd = joystick::InputDescriptor(port);
    if (fd >= 0) gui::WatchDescriptor(fd, ControllerList);
  }
}

void ScanPads() {
  for (const PadMapRow& row : PadMap) {
    // The selected item is the port; a list with nothing selected names no port.
    const int port = gui::SelectedIndex(ControllerList);
    if (port < 0) continue;
    // One press or several since the last scan: the voice starts once.
    if (joystick::PressCount(row.button, port) != 0) PlayVoice(row.voice);
  }
}
