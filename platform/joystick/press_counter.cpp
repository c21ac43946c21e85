/*
 * Counts presses by comparing each button mask with the one kept before it; single changes become
 * whole masks and take the same path.
 */
#include "joystick/press_counter.h"

#include <utility>

namespace joystick {

int RecordRead(PortPresses& port, std::optional<std::uint32_t> downNow) {
  if (!downNow) return 0;
  // Kept 0b0011 and now 0b0110 gives 0b0100: button 2 counts, button 1 is merely held.
  const std::uint32_t wentDown = *downNow & ~port.mask;
  int counted = 0;
  for (int i = 0; i < kCountedButtons; ++i) {
    if (wentDown & (std::uint32_t{1} << i)) {
      ++port.counts[i];
      ++counted;
    }
  }
  port.mask = *downNow;
  return counted;
}

int RecordChange(PortPresses& port, int button, bool down) {
  if (button < 0 || button >= kCountedButtons) return 0;
  const std::uint32_t bit = std::uint32_t{1} << button;
  return RecordRead(port, down ? port.mask | bit : port.mask & ~bit);
}

PressCounts TakePresses(PortPresses& port) { return std::exchange(port.counts, {}); }

}  // namespace joystick
