// Joysticks through the system's multimedia joystick interface. The joystick IDs the system
// announces are tried in ascending order; an ID that answers a position query is a connected
// controller and becomes the next port. A read takes the button mask of an extended position
// query; it fails when the capability or the position query fails.
//
// The interface gives the buttons' state at the moment of a read only, so a reader thread reads
// the port that the program last queried once a millisecond and counts its presses between the
// program's queries (press_reader.h), waking the program when it counted one.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
// The IDs of the ports that are read. Written by ControllerCount after the reader's Reset (when
// nothing is polled) and read under the reader's lock, after the next query.
std::array<UINT, kReadPorts> readIds{};

std::optional<std::uint32_t> ReadButtons(int port) {
  return ReadJoystickButtons(readIds[static_cast<std::size_t>(port)]);
}

PressReader reader(ReadButtons, [] { detail::Wake(); });

void RunReader() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  EveryMillisecond([] { reader.Poll(); });
}

std::once_flag readerStarted;

// The USB ids are the capabilities' manufacturer and product ids; the buttons held at rest are
// those down at the enumeration.
ControllerIdentity IdentityOf(UINT id) {
  ControllerIdentity identity;
  JOYCAPSA caps{};
  if (joyGetDevCapsA(id, &caps, sizeof caps) == JOYERR_NOERROR) {
    identity.vendor = caps.wMid;
    identity.product = caps.wPid;
  }
  if (const auto held = ReadJoystickButtons(id)) identity.heldAtRest = *held & 0xFFFF;
  return identity;
}

}  // namespace

std::optional<std::uint32_t> ReadJoystickButtons(UINT id) {
  JOYCAPSA caps{};
  const MMRESULT capabilities = joyGetDevCapsA(id, &caps, sizeof caps);
  JOYINFOEX info = ButtonRequest();
  const MMRESULT position =
      capabilities == JOYERR_NOERROR ? joyGetPosEx(id, &info) : MMRESULT{JOYERR_PARMS};
  return ButtonsRead(capabilities, position, info);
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
  for (std::size_t i = 0; i < ports.size(); ++i) identities[i] = IdentityOf(ports[i]);
  reader.Reset();
  readIds = {};
  std::copy_n(ports.begin(), std::min<std::size_t>(ports.size(), kReadPorts), readIds.begin());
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
  std::call_once(readerStarted, [] { std::thread(RunReader).detach(); });
  return reader.Query(button, port);
}

// No device descriptors: the reader thread wakes the program (OnInput).
std::string DevicePath(int) { return {}; }
void WatchInputs(std::function<void(int)>, std::function<void(int)>) {}
void RingDoorbell(int) { detail::Wake(); }

}  // namespace joystick
