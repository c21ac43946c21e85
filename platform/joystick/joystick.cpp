// Joysticks through SDL2. A port is an SDL device index as the last enumeration found it; the
// port keeps the opened joystick, so that a controller's meaning does not move when others come
// or go. A read takes the button changes SDL queued for the port's controller since the last
// read, each as it came (so a press released again before the read still counts), then SDL's
// current button states. SDL queues button events only; everything else it would report is
// ignored.
#include "joystick/joystick.h"

#include <SDL.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "joystick/after_read.h"
#include "joystick/press_counter.h"
#include "joystick/wake.h"

namespace joystick {
namespace {

constexpr int kMaxPorts = 256;

struct Port {
  SDL_Joystick* joystick = nullptr;  // null while the controller is gone
  // What the controller is known by when it comes back.
  SDL_JoystickGUID guid{};
  std::string name;
  std::string path;
  ControllerIdentity identity;
  int inputFd = -1;  // opened on the device path while input is watched and the controller is here
};

bool started = false;
bool usable = false;
std::vector<Port> ports;
std::array<PortPresses, kReadPorts> presses{};
// Given by WatchInputs; both empty while nothing is watched.
std::function<void(int fd)> watchInput;
std::function<void(int fd)> unwatchInput;

// Opens the port's device for the watcher and hands it the descriptor (Linux; read ports only).
void OpenInput(std::size_t port) {
#ifndef _WIN32
  Port& p = ports[port];
  const bool readPort = port < static_cast<std::size_t>(kReadPorts);
  if (!watchInput || !readPort || p.inputFd >= 0 || !p.joystick || p.path.empty()) return;
  p.inputFd = open(p.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (p.inputFd >= 0) watchInput(p.inputFd);
#else
  (void)port;
#endif
}

// Takes the descriptor back from the watcher, then closes it.
void CloseInput(Port& port) {
  if (port.inputFd < 0) return;
  if (unwatchInput) unwatchInput(port.inputFd);
#ifndef _WIN32
  close(port.inputFd);
#endif
  port.inputFd = -1;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

bool SameGuid(const SDL_JoystickGUID& a, const SDL_JoystickGUID& b) {
  return std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

bool HeldByAPort(SDL_JoystickID id) {
  return std::any_of(ports.begin(), ports.end(), [id](const Port& port) {
    return port.joystick && SDL_JoystickInstanceID(port.joystick) == id;
  });
}

// Opens the port's controller again when it is connected once more: a device of the same GUID
// and name that no other port holds, preferring one at the same device path.
bool Reopen(Port& port) {
  int found = -1;
  const int devices = SDL_NumJoysticks();
  for (int i = 0; i < devices; ++i) {
    if (HeldByAPort(SDL_JoystickGetDeviceInstanceID(i))) continue;
    if (!SameGuid(SDL_JoystickGetDeviceGUID(i), port.guid)) continue;
    if (Text(SDL_JoystickNameForIndex(i)) != port.name) continue;
    if (found < 0) found = i;
    if (!port.path.empty() && Text(SDL_JoystickPathForIndex(i)) == port.path) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  port.joystick = SDL_JoystickOpen(found);
  if (!port.joystick) return false;
  port.path = Text(SDL_JoystickPath(port.joystick));
  // A newly opened joystick shows its buttons only after the next update.
  SDL_JoystickUpdate();
  return true;
}

// The buttons 0 to 15 that SDL's last update shows down. Read when a controller is found, they
// are the buttons it holds at rest: what a five-lane kit on the Xbox 360 wireless receiver is
// known by.
std::uint32_t ButtonsDown(SDL_Joystick* joystick) {
  const int buttons = std::min(SDL_JoystickNumButtons(joystick), kCountedButtons);
  std::uint32_t mask = 0;
  for (int i = 0; i < buttons; ++i) {
    if (SDL_JoystickGetButton(joystick, i)) mask |= std::uint32_t{1} << i;
  }
  return mask;
}

// The buttons 0 to 15 that are down now, or nothing when the controller cannot be read. A
// controller found gone has its device descriptor closed; one found back gets a new one.
std::optional<std::uint32_t> ReadButtons(std::size_t index) {
  Port& port = ports[index];
  SDL_JoystickUpdate();
  if (port.joystick && !SDL_JoystickGetAttached(port.joystick)) {
    SDL_JoystickClose(port.joystick);
    port.joystick = nullptr;
    CloseInput(port);
  }
  if (!port.joystick) {
    if (!Reopen(port)) return std::nullopt;
    OpenInput(index);
  }
  return ButtonsDown(port.joystick);
}

// SDL's HIDAPI drivers (its PS4 driver, for one) take the controllers they know from the system's
// drivers and number their buttons anew, which would put a kit's pads on other buttons than its
// map says. They are left off, unless the user set SDL's own hints for them.
constexpr const char* kHidapiHints[] = {
    SDL_HINT_JOYSTICK_HIDAPI,          SDL_HINT_JOYSTICK_HIDAPI_PS3,
    SDL_HINT_JOYSTICK_HIDAPI_PS4,      SDL_HINT_JOYSTICK_HIDAPI_PS5,
    SDL_HINT_JOYSTICK_HIDAPI_XBOX,     SDL_HINT_JOYSTICK_HIDAPI_XBOX_360,
    SDL_HINT_JOYSTICK_HIDAPI_XBOX_ONE, SDL_HINT_HIDAPI_IGNORE_DEVICES};

void KeepKitsFromHidapi() {
  for (const char* hint : kHidapiHints) {
    if (SDL_GetHint(hint) != nullptr) return;  // the user's own choice
  }
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
}

}  // namespace

void Init() {
  if (started) return;
  started = true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A kit keeps playing while another window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  KeepKitsFromHidapi();
  // On its own, so that a failing audio driver cannot take the joysticks down with it.
  usable = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  if (usable) {
    // Button changes are queued, to be taken by the reads; nothing else is.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_EventState(SDL_JOYBUTTONDOWN, SDL_ENABLE);
    SDL_EventState(SDL_JOYBUTTONUP, SDL_ENABLE);
  }
}

int ControllerCount() {
  if (!usable) return 0;
  SDL_JoystickUpdate();  // takes in controllers connected or removed since the last look
  const int count = std::clamp(SDL_NumJoysticks(), 0, kMaxPorts);
  std::vector<Port> found(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Port& port = found[static_cast<std::size_t>(i)];
    port.guid = SDL_JoystickGetDeviceGUID(i);
    port.name = Text(SDL_JoystickNameForIndex(i));
    port.path = Text(SDL_JoystickPathForIndex(i));
    port.identity.vendor = SDL_JoystickGetDeviceVendor(i);
    port.identity.product = SDL_JoystickGetDeviceProduct(i);
    port.joystick = SDL_JoystickOpen(i);
  }
  SDL_JoystickUpdate();
  for (Port& port : found) {
    if (!port.joystick) continue;
    if (port.identity.vendor == 0 && port.identity.product == 0) {
      port.identity.vendor = SDL_JoystickGetVendor(port.joystick);
      port.identity.product = SDL_JoystickGetProduct(port.joystick);
    }
    port.identity.heldAtRest = ButtonsDown(port.joystick);
  }
  // Opened before the old handles go, so a controller listed again stays open throughout.
  for (Port& port : ports) {
    if (port.joystick) SDL_JoystickClose(port.joystick);
    CloseInput(port);
  }
  ports = std::move(found);
  for (std::size_t i = 0; i < ports.size(); ++i) OpenInput(i);
  presses = {};
  SDL_FlushEvents(SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP);  // changes seen before count for no port
  return count;
}

std::string ControllerName(int port) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return {};
  return ports[static_cast<std::size_t>(port)].name;
}

ControllerIdentity Identity(int port) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return {};
  return ports[static_cast<std::size_t>(port)].identity;
}

PressCounts TakePressCounts(int port) {
  if (port < 0 || port >= kReadPorts || port >= static_cast<int>(ports.size())) return {};
  PortPresses& counted = presses[static_cast<std::size_t>(port)];
  Port& read = ports[static_cast<std::size_t>(port)];
  const std::optional<std::uint32_t> downNow = ReadButtons(static_cast<std::size_t>(port));
  // The changes queued since the last read, oldest first. Those of the port's controller count as
  // they came; those of other controllers are dropped, since a port counts only while it is read
  // (its next read compares its state with the mask it kept). A failed read counts nothing.
  const SDL_JoystickID id = downNow ? SDL_JoystickInstanceID(read.joystick) : -1;
  SDL_Event events[32];
  int taken;
  while ((taken = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP)) > 0) {
    for (int i = 0; i < taken; ++i) {
      const SDL_JoyButtonEvent& change = events[i].jbutton;
      if (downNow && change.which == id) RecordChange(counted, change.button, change.state == SDL_PRESSED);
    }
  }
  RecordRead(counted, downNow);
  detail::ReadDone(port);
  return TakePresses(counted);
}

std::string DevicePath(int port) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return {};
  return ports[static_cast<std::size_t>(port)].path;
}

void WatchInputs(std::function<void(int fd)> watch, std::function<void(int fd)> unwatch) {
  for (Port& port : ports) CloseInput(port);  // handed back to the watcher given before
  watchInput = std::move(watch);
  unwatchInput = std::move(unwatch);
  for (std::size_t i = 0; i < ports.size(); ++i) OpenInput(i);
}

void RingDoorbell(int) { detail::Wake(); }

}  // namespace joystick
