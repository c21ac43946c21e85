// Joysticks through the system's multimedia joystick interface. The joystick IDs the system
// announces are tried in ascending order; an ID that answers a position query is a connected
// controller and becomes the next port. A read takes the button mask of an extended position
// query; it fails when the capability or the position query fails.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "joystick/joystick.h"
#include "joystick/press_counter.h"
#include "joystick/product_name.h"

namespace joystick {
namespace {

constexpr int kMaxPorts = 256;

std::vector<UINT> ports;  // the joystick ID of each port
std::array<PortPresses, kReadPorts> presses{};

std::optional<std::uint32_t> ReadButtons(UINT id) {
  JOYCAPSA caps{};
  if (joyGetDevCapsA(id, &caps, sizeof caps) != JOYERR_NOERROR) return std::nullopt;
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNBUTTONS;
  if (joyGetPosEx(id, &info) != JOYERR_NOERROR) return std::nullopt;
  return static_cast<std::uint32_t>(info.dwButtons);
}

}  // namespace

void Init() {}

int ControllerCount() {
  std::vector<UINT> found;
  const UINT announced = joyGetNumDevs();
  for (UINT id = 0; id < announced && found.size() < kMaxPorts; ++id) {
    JOYINFO info{};
    if (joyGetPos(id, &info) == JOYERR_NOERROR) found.push_back(id);
  }
  ports = std::move(found);
  presses = {};
  return static_cast<int>(ports.size());
}

std::string ControllerName(int port) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return {};
  JOYCAPSA caps{};
  if (joyGetDevCapsA(ports[static_cast<std::size_t>(port)], &caps, sizeof caps) != JOYERR_NOERROR) {
    return {};
  }
  // At most 31 bytes: the name field's last byte is its terminator.
  return ProductNameText(caps.szPname, std::min<std::size_t>(sizeof caps.szPname - 1, 31));
}

int PressCount(int button, int port) {
  if (port < 0 || port >= kReadPorts || port >= static_cast<int>(ports.size())) return 0;
  PortPresses& counted = presses[static_cast<std::size_t>(port)];
  RecordRead(counted, ReadButtons(ports[static_cast<std::size_t>(port)]));
  return TakePresses(counted, button);
}

// No device descriptors: the controllers are read at every pad scan.
std::string DevicePath(int) { return {}; }
int InputDescriptor(int) { return -1; }

}  // namespace joystick
