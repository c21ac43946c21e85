#pragma once
// The period a shared-mode WASAPI stream asks of the audio engine, as a pure rule so that it can
// be tested on any system.
//
// Windows 10 and later tell a shared-mode client, for the mix format, the engine's default
// period, its fundamental period (every period it accepts is a whole multiple of it) and the
// smallest and largest it accepts, all in frames. The output asks for the smallest. When another
// client has already fixed the engine's period (the engine is "locked"), only that period is
// accepted.
#include <cstdint>

namespace audio {

struct EnginePeriods {
  std::uint32_t defaultFrames = 0;
  std::uint32_t fundamentalFrames = 0;
  std::uint32_t minFrames = 0;
  std::uint32_t maxFrames = 0;
  // The engine's current period when another client holds it fixed; 0 when it is free.
  std::uint32_t lockedFrames = 0;
};

// The period to open the stream at, in frames: the locked period when there is one, else the
// smallest multiple of the fundamental period within min..max. 0 when the figures allow none
// (missing or contradictory): the stream is then opened the older way, at the engine's default
// period.
std::uint32_t ChooseEnginePeriod(const EnginePeriods& engine);

}  // namespace audio
