#pragma once
// Virtual controllers with 16 buttons that stand in for drum kits (SDL's virtual joysticks, read
// by the SDL side of the facility): attached, pressed and unplugged from the program's thread. The
// joystick subsystem must be started (joystick::Init).
#include <cstdint>
#include <string>

namespace virtual_controllers {

inline constexpr int kButtons = 16;

// Attaches a controller with that name and those USB vendor and product ids (0: none, as a
// controller the system tells no ids of); gives its number (0, 1, ... in the order attached), or
// -1 when SDL refuses. SDL lists it after the joysticks already connected.
int Attach(const std::string& name, std::uint16_t vendor = 0, std::uint16_t product = 0);

// Sets a button of an attached controller down or up. SDL takes the change in at once (as it
// takes each report of a real device), so a press released before the player's next read still
// counts. The controller's doorbell rings (joystick::RingDoorbell), as does an unplug.
// False for an unknown or unplugged controller or a button outside 0 to 15.
bool SetButton(int controller, int button, bool down);

// Detaches the controller, as if its cable were pulled. False when it is not attached.
bool Unplug(int controller);

// The attached controller that SDL lists at that device index now, or -1 (none, or another
// joystick).
int AtDeviceIndex(int deviceIndex);

}  // namespace virtual_controllers
