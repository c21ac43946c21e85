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
std::vector<ControllerIdentity> identities;  // of each port, as the enumeration found it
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

// The USB ids are the capabilities' manufacturer and product ids; the buttons held at rest are
// those down at the enumeration.
ControllerIdentity IdentityOf(UINT id) {
  ControllerIdentity identity;
  JOYCAPSA caps{};
  if (joyGetDevCapsA(id, &caps, sizeof caps) == JOYERR_NOERROR) {
    identity.vendor = caps.wMid;
    identity.product = caps.wPid;
  }
  if (const auto held = ReadButtons(id)) identity.heldAtRest = *held & 0xFFFF;
  return identity;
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
  identities.assign(ports.size(), {});
  for (std::size_t i = 0; i < ports.size(); ++i) identities[i] = IdentityOf(ports[i]);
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

ControllerIdentity Identity(int port) {
  if (port < 0 || port >= static_cast<int>(identities.size())) return {};
  return identities[static_cast<std::size_t>(port)];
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
