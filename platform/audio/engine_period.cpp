// The engine period rule (see engine_period.h).
#include "audio/engine_period.h"

namespace audio {

std::uint32_t ChooseEnginePeriod(const EnginePeriods& engine) {
  if (engine.lockedFrames != 0) return engine.lockedFrames;
  const std::uint32_t step = engine.fundamentalFrames;
  if (step == 0 || engine.minFrames == 0 || engine.minFrames > engine.maxFrames) return 0;
  // The smallest accepted period, should a driver report a minimum off the fundamental's grid.
  const std::uint64_t smallest = (std::uint64_t{engine.minFrames} + step - 1) / step * step;
  return smallest <= engine.maxFrames ? static_cast<std::uint32_t>(smallest) : 0;
}

}  // namespace audio
