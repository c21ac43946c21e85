// Joysticks through the system's multimedia joystick interface. The joystick IDs the system
// announces are tried in ascending order; an ID that answers a position query is a connected
// controller and becomes the next port, whose capabilities (USB ids, name) are asked for then. A
// read takes the button mask of an extended position query, which fails once the controller is
// gone (JOYERR_UNPLUGGED); it fails too when the capability query, asked at a port's first read
// and after a failed one only, fails (kept_capabilities.h).
//
// The interface gives the buttons' state at the moment of a read only, so a reader thread reads
// the port that the program last read once a millisecond and counts its presses between the
// program's reads (press_reader.h), waking the program when it counted one.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "joystick/after_read.h"
#include "joystick/joystick.h"
#include "joystick/press_reader.h"
#include "joystick/product_name.h"
#include "joystick/wake.h"
#include "joystick/winmm_read.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 and later
#endif

namespace joystick {
namespace {

constexpr int kMaxPorts = 256;

std::vector<UINT> ports;  // the joystick ID of each port
std::vector<ControllerIdentity> identities;  // of each port, as the enumeration found it
std::vector<std::optional<JOYCAPSA>> capabilities;  // of each port, as the enumeration found them
// The IDs of the ports that are read, and the capabilities their reads keep. Written by
// ControllerCount after the reader's Reset (when nothing is polled) and used under the reader's
// lock, after the program's next read.
std::array<UINT, kReadPorts> readIds{};
std::array<KeptCapabilities<JOYCAPSA>, kReadPorts> readCapabilities{};

std::optional<std::uint32_t> ReadButtons(int port) {
  const auto at = static_cast<std::size_t>(port);
  return ReadJoystickButtons(readIds[at], readCapabilities[at]);
}

PressReader reader(ReadButtons, [] { detail::Wake(); });

void RunReader() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  EveryMillisecond([] { reader.Poll(); });
}

std::once_flag readerStarted;

// The USB ids are the capabilities' manufacturer and product ids; the buttons held at rest are
// those down at the enumeration.
ControllerIdentity IdentityOf(UINT id, const std::optional<JOYCAPSA>& caps) {
  ControllerIdentity identity;
  if (caps) {
    identity.vendor = caps->wMid;
    identity.product = caps->wPid;
  }
  KeptCapabilities<JOYCAPSA> once;
  if (const auto held = ReadJoystickButtons(id, once)) identity.heldAtRest = *held & 0xFFFF;
  return identity;
}

}  // namespace

std::optional<JOYCAPSA> JoystickCapabilities(UINT id) {
  JOYCAPSA caps{};
  if (joyGetDevCapsA(id, &caps, sizeof caps) != JOYERR_NOERROR) return std::nullopt;
  return caps;
}

std::optional<std::uint32_t> ReadJoystickButtons(UINT id, KeptCapabilities<JOYCAPSA>& kept) {
  return kept.ReadButtons([id] { return JoystickCapabilities(id); },
                          [id](const JOYCAPSA&) {
                            JOYINFOEX info = ButtonRequest();
                            const MMRESULT position = joyGetPosEx(id, &info);
                            return ButtonsRead(JOYERR_NOERROR, position, info);
                          });
}

// The system restores its timer resolution when the process ends.
void EveryMillisecond(const std::function<void()>& step) {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (!timer) {
    timeBeginPeriod(1);
    timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  }
  LARGE_INTEGER due;
  due.QuadPart = -10'000;  // 1 ms from now, in 100 ns units
  const bool periodic = timer && SetWaitableTimer(timer, &due, 1, nullptr, nullptr, FALSE);
  if (!periodic) timeBeginPeriod(1);
  for (;;) {
    if (periodic) WaitForSingleObject(timer, INFINITE);
    else Sleep(1);
    step();
  }
}

JOYINFOEX ButtonRequest() {
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNBUTTONS;
  return info;
}

std::optional<std::uint32_t> ButtonsRead(MMRESULT capabilities, MMRESULT position,
                                         const JOYINFOEX& info) {
  if (capabilities != JOYERR_NOERROR || position != JOYERR_NOERROR) return std::nullopt;
  return static_cast<std::uint32_t>(info.dwButtons);
}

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
  capabilities.assign(ports.size(), std::nullopt);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    capabilities[i] = JoystickCapabilities(ports[i]);
    identities[i] = IdentityOf(ports[i], capabilities[i]);
  }
  reader.Reset();
  readIds = {};
  readCapabilities = {};
  std::copy_n(ports.begin(), std::min<std::size_t>(ports.size(), kReadPorts), readIds.begin());
  return static_cast<int>(ports.size());
}

std::string ControllerName(int port) {
  if (port < 0 || port >= static_cast<int>(capabilities.size())) return {};
  const std::optional<JOYCAPSA>& caps = capabilities[static_cast<std::size_t>(port)];
  if (!caps) return {};
  // At most 31 bytes: the name field's last byte is its terminator.
  return ProductNameText(caps->szPname, std::min<std::size_t>(sizeof caps->szPname - 1, 31));
}

ControllerIdentity Identity(int port) {
  if (port < 0 || port >= static_cast<int>(identities.size())) return {};
  return identities[static_cast<std::size_t>(port)];
}

PressCounts TakePressCounts(int port) {
  if (port < 0 || port >= kReadPorts || port >= static_cast<int>(ports.size())) return {};
  std::call_once(readerStarted, [] { std::thread(RunReader).detach(); });
  const PressCounts counts = reader.Take(port);
  detail::ReadDone(port);
  return counts;
}

// No device descriptors: the reader thread wakes the program (OnInput).
std::string DevicePath(int) { return {}; }
void WatchInputs(std::function<void(int)>, std::function<void(int)>) {}
void RingDoorbell(int) { detail::Wake(); }

}  // namespace joystick
