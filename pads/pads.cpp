// The drum pads: the controllers found at start-up fill ControllerList, and every scan turns the
// presses of the selected controller's buttons into voices by its kit map.
#include "pads/pads.h"

#include <cstdint>
#include <vector>

#include "app/controls.h"
#include "gui/gui.h"
#include "joystick/joystick.h"

namespace {
// The kit map of each listed controller, by port, chosen when the list is filled.
std::vector<const KitMap*> portMaps;
}  // namespace

void ListControllers() {
  if (joystick::ControllerCount() == 0) gui::StartupStop("No joystick found!");
  // The second enumeration fixes the ports for the rest of the run. Should the controllers have
  // gone in between, the list stays empty with nothing selected, and the scans read nothing.
  const int count = joystick::ControllerCount();
  portMaps.clear();
  for (int port = 0; port < count; ++port) {
    gui::AppendItem(ControllerList, joystick::ControllerName(port));
    const joystick::ControllerIdentity id = joystick::Identity(port);
    portMaps.push_back(&ChooseKitMap(id.vendor, id.product, id.heldAtRest));
  }
  if (count > 0) gui::SelectItem(ControllerList, 0);
}

void WatchControllers() {
  // Input that no descriptor announces (a virtual kit; on Windows every kit) comes from other
  // threads.
  joystick::OnInput([] { gui::PostFromAnyThread({gui::EventKind::ControllerInput, ControllerList}); });
  // A kit's device (Linux), as long as the kit is here: one unplugged and plugged in again has a
  // new one.
  joystick::WatchInputs([](int fd) { gui::WatchDescriptor(fd, ControllerList); },
                        [](int fd) { gui::UnwatchDescriptor(fd); });
}

void ScanPads() {
  // The selected item is the port; a list with nothing selected names no port.
  const int port = gui::SelectedIndex(ControllerList);
  if (port < 0 || port >= static_cast<int>(portMaps.size())) return;
  const KitMap& map = *portMaps[static_cast<std::size_t>(port)];
  // One read of the controller a scan, every button's presses taken from it: what one report of
  // the kit brings (a colour and its cymbal flag) is always struck together. One press or several
  // since the last scan: the button counts as struck once.
  const joystick::PressCounts presses = joystick::TakePressCounts(port);
  std::uint32_t struck = 0;
  for (int button = 0; button < joystick::kCountedButtons; ++button) {
    if (presses[static_cast<std::size_t>(button)] != 0) struck |= std::uint32_t{1} << button;
  }
  const KitVoices voices = VoicesOf(map, struck & ButtonsRead(map));
  for (int i = 0; i < voices.count; ++i) PlayVoice(voices.voices[static_cast<std::size_t>(i)]);
}
