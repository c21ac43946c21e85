// Joysticks through SDL2. A port is an SDL device index as the last enumeration found it; the
// port keeps the opened joystick, so that a controller's meaning does not move when others come
// or go. Reads take SDL's current button states; SDL queues no joystick events.
#include "joystick/joystick.h"

#include <SDL.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "joystick/press_counter.h"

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
  bool isVirtual = false;
  int inputFd = -1;  // opened on the device path when asked for, or the doorbell's
  bool ownsInput = false;
};

void CloseInput(Port& port) {
#ifndef _WIN32
  if (port.inputFd >= 0 && port.ownsInput) close(port.inputFd);
#endif
  port.inputFd = -1;
  port.ownsInput = false;
}

#ifndef _WIN32
// Virtual controllers' doorbells, by instance id: one eventfd each, kept for the process (a
// controller keeps its doorbell across enumerations and unplugging). Rung from any thread.
struct Doorbell {
  SDL_JoystickID id;
  int fd;
};
std::mutex doorbellLock;
std::vector<Doorbell> doorbells;

int DoorbellOf(SDL_JoystickID id) {
  std::lock_guard<std::mutex> hold(doorbellLock);
  for (const Doorbell& bell : doorbells) {
    if (bell.id == id) return bell.fd;
  }
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd >= 0) doorbells.push_back({id, fd});
  return fd;
}
#endif

bool started = false;
bool usable = false;
std::vector<Port> ports;
std::array<PortPresses, kReadPorts> presses{};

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

// The buttons 0 to 15 that are down now, or nothing when the controller cannot be read.
std::optional<std::uint32_t> ReadButtons(Port& port) {
  SDL_JoystickUpdate();
  if (port.joystick && !SDL_JoystickGetAttached(port.joystick)) {
    SDL_JoystickClose(port.joystick);
    port.joystick = nullptr;
  }
  if (!port.joystick && !Reopen(port)) return std::nullopt;
  const int buttons = std::min(SDL_JoystickNumButtons(port.joystick), kCountedButtons);
  std::uint32_t mask = 0;
  for (int i = 0; i < buttons; ++i) {
    if (SDL_JoystickGetButton(port.joystick, i)) mask |= std::uint32_t{1} << i;
  }
  return mask;
}

// The buttons 0 to 15 of a controller held down when it is found, as the update after its
// opening shows them: what a five-lane kit on the Xbox 360 wireless receiver is known by.
std::uint32_t HeldAtRest(SDL_Joystick* joystick) {
  const int buttons = std::min(SDL_JoystickNumButtons(joystick), kCountedButtons);
  std::uint32_t mask = 0;
  for (int i = 0; i < buttons; ++i) {
    if (SDL_JoystickGetButton(joystick, i)) mask |= std::uint32_t{1} << i;
  }
  return mask;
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
  if (usable) SDL_JoystickEventState(SDL_IGNORE);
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
    port.isVirtual = SDL_JoystickIsVirtual(i) == SDL_TRUE;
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
    port.identity.heldAtRest = HeldAtRest(port.joystick);
  }
  // Opened before the old handles go, so a controller listed again stays open throughout.
  for (Port& port : ports) {
    if (port.joystick) SDL_JoystickClose(port.joystick);
    CloseInput(port);
  }
  ports = std::move(found);
  presses = {};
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

int PressCount(int button, int port) {
  if (port < 0 || port >= kReadPorts || port >= static_cast<int>(ports.size())) return 0;
  PortPresses& counted = presses[static_cast<std::size_t>(port)];
  RecordRead(counted, ReadButtons(ports[static_cast<std::size_t>(port)]));
  return TakePresses(counted, button);
}

std::string DevicePath(int port) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return {};
  return ports[static_cast<std::size_t>(port)].path;
}

int InputDescriptor(int port) {
  if (port < 0 || port >= static_cast<int>(ports.size())) return -1;
  Port& p = ports[static_cast<std::size_t>(port)];
#ifndef _WIN32  // on Windows controllers are read at every pad scan, woken by no descriptor
  if (p.inputFd >= 0) return p.inputFd;
  if (!p.path.empty()) {
    p.inputFd = open(p.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    p.ownsInput = p.inputFd >= 0;
  } else if (p.isVirtual && p.joystick) {
    p.inputFd = DoorbellOf(SDL_JoystickInstanceID(p.joystick));
  }
#endif
  return p.inputFd;
}

void RingDoorbell([[maybe_unused]] int instanceId) {
#ifndef _WIN32
  const int fd = DoorbellOf(static_cast<SDL_JoystickID>(instanceId));
  const std::uint64_t one = 1;
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
  }
#endif
}

}  // namespace joystick
