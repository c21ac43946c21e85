#include "joystick/press_counter.h"

namespace joystick {

void RecordRead(PortPresses& port, std::optional<std::uint32_t> downNow) {
  if (!downNow) return;
  const std::uint32_t wentDown = *downNow & ~port.mask;
  for (int i = 0; i < kCountedButtons; ++i) {
    if (wentDown & (std::uint32_t{1} << i)) ++port.counts[i];
  }
  port.mask = *downNow;
}

int TakePresses(PortPresses& port, int button) {
  if (button < 0 || button >= kCountedButtons) return 0;
  const int count = port.counts[button];
  port.counts[button] = 0;
  return count;
}

}  // namespace joystick
