#pragma once
// Press counting of one controller port, without any device: every read of the port hands in the
// buttons that are down now (or nothing, when the read failed), and every up-to-down change since
// the previous successful read adds one press to that button's count until the count is taken.
#include <array>
#include <cstdint>
#include <optional>

namespace joystick {

// Buttons whose presses are counted: 0 to 15.
inline constexpr int kCountedButtons = 16;

struct PortPresses {
  std::uint32_t mask = 0;                     // buttons down at the last successful read
  std::array<int, kCountedButtons> counts{};  // presses not yet taken, per button
};

// One read of the port: the buttons down now, or nothing when the read failed. A failed read
// keeps the last mask and counts nothing, so the next successful read compares with it.
void RecordRead(PortPresses& port, std::optional<std::uint32_t> downNow);

// Gives the button's press count and sets it back to 0. Buttons outside 0 to 15 give 0.
int TakePresses(PortPresses& port, int button);

}  // namespace joystick
