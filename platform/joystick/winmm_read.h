#pragma once
// The multimedia joystick interface's button read, as functions of its structures (Windows only).
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "joystick/kept_capabilities.h"

namespace joystick {

// The extended position query that asks for the buttons only.
JOYINFOEX ButtonRequest();

// What a read gives, from the results of the capability query and of the extended position
// query and the position it filled in: the button mask (dwButtons, bit i = button i; not
// dwButtonNumber, which only counts the buttons down), or nothing when either query failed.
std::optional<std::uint32_t> ButtonsRead(MMRESULT capabilities, MMRESULT position,
                                         const JOYINFOEX& info);

// The capability query of the joystick with that ID: nothing when it fails.
std::optional<JOYCAPSA> JoystickCapabilities(UINT id);

// A read of the joystick with that ID as the reader makes it: the extended position query, after
// the capability query when `kept` holds no capabilities (kept_capabilities.h).
std::optional<std::uint32_t> ReadJoystickButtons(UINT id, KeptCapabilities<JOYCAPSA>& kept);

// The reader thread's clock: calls `step` once a millisecond, for ever, on the calling thread (a
// high-resolution waitable timer where the system has one, else the system's timer resolution
// raised to 1 ms).
[[noreturn]] void EveryMillisecond(const std::function<void()>& step);

}  // namespace joystick
