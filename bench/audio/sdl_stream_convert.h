#pragma once
// The conversion the player used before libsoxr, kept for comparison in the benchmarks: SDL 2's
// audio stream, fed a piece at a time, then silence until the sound's end has come through.
#include <cstddef>
#include <optional>

#include "audio/convert.h"
#include "audio/decode.h"

namespace benchconvert {

// Fed `pieceFrames` frames at a time (4,096 in the player).
std::optional<audio::Converted> SdlStream(const audio::Decoded& decoded, int rate,
                                          std::size_t pieceFrames);
// As the player did.
std::optional<audio::Converted> SdlStreamInPieces(const audio::Decoded& decoded, int rate);
// The whole sound at once: SDL's resampler alone, without the slips between pieces.
std::optional<audio::Converted> SdlStreamAtOnce(const audio::Decoded& decoded, int rate);

}  // namespace benchconvert
