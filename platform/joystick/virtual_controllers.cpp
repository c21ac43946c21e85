#include "joystick/virtual_controllers.h"

#include <SDL.h>

#include <vector>

#include "joystick/joystick.h"

namespace virtual_controllers {
namespace {

struct Controller {
  SDL_Joystick* joystick = nullptr;  // our own handle: SDL sets virtual buttons through it
  SDL_JoystickID id = -1;
};

std::vector<Controller> controllers;

Controller* Attached(int controller) {
  if (controller < 0 || controller >= static_cast<int>(controllers.size())) return nullptr;
  Controller& c = controllers[static_cast<std::size_t>(controller)];
  return c.joystick ? &c : nullptr;
}

int DeviceIndexOf(SDL_JoystickID id) {
  const int devices = SDL_NumJoysticks();
  for (int i = 0; i < devices; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

}  // namespace

int Attach(const std::string& name, std::uint16_t vendor, std::uint16_t product) {
  SDL_VirtualJoystickDesc desc{};
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.nbuttons = kButtons;
  desc.name = name.c_str();
  const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
  if (deviceIndex < 0) return -1;
  SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
  if (!joystick) {
    SDL_JoystickDetachVirtual(deviceIndex);
    return -1;
  }
  controllers.push_back({joystick, SDL_JoystickInstanceID(joystick)});
  return static_cast<int>(controllers.size()) - 1;
}

bool SetButton(int controller, int button, bool down) {
  Controller* c = Attached(controller);
  if (!c || button < 0 || button >= kButtons) return false;
  if (SDL_JoystickSetVirtualButton(c->joystick, button, down ? SDL_PRESSED : SDL_RELEASED) != 0)
    return false;
  // SDL takes the change in at once, as a real kit's driver queues each of its reports: a press
  // released again before the player next reads still reaches it.
  SDL_JoystickUpdate();
  // Wakes the program as a real kit's device does when a pad is struck.
  joystick::RingDoorbell(c->id);
  return true;
}

bool Unplug(int controller) {
  Controller* c = Attached(controller);
  if (!c) return false;
  const int deviceIndex = DeviceIndexOf(c->id);
  const bool detached = deviceIndex >= 0 && SDL_JoystickDetachVirtual(deviceIndex) == 0;
  SDL_JoystickClose(c->joystick);
  c->joystick = nullptr;
  joystick::RingDoorbell(c->id);
  return detached;
}

int AtDeviceIndex(int deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0) return -1;
  for (std::size_t i = 0; i < controllers.size(); ++i) {
    if (controllers[i].joystick && controllers[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace virtual_controllers
