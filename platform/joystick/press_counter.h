#pragma once
// Press counting of one controller port, without any device: every read of the port hands in the
// buttons that are down now (or nothing, when the read failed), and every up-to-down change since
// the previous successful read adds one press to that button's count until the counts are taken.
#include <cstdint>
#include <optional>

#include "joystick/joystick.h"

namespace joystick {

struct PortPresses {
  std::uint32_t mask = 0;  // buttons down at the last successful read
  PressCounts counts{};    // presses not yet taken, per button
};

// One read of the port: the buttons down now, or nothing when the read failed. A failed read
// keeps the last mask and counts nothing, so the next successful read compares with it.
// Gives the number of presses this read counted.
int RecordRead(PortPresses& port, std::optional<std::uint32_t> downNow);

// One change of one button as the device reported it (down or up): counted as a read that sees
// the last mask with only that button changed. A device that reports every change this way has
// every press counted, even one released again before the port is next read. Buttons outside 0
// to 15 change nothing. Gives the number of presses counted (0 or 1).
int RecordChange(PortPresses& port, int button, bool down);

// Gives every button's press count and sets them all back to 0.
PressCounts TakePresses(PortPresses& port);

}  // namespace joystick
