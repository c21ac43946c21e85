#pragma once
// SDL 2's audio stream as a sample-rate converter, the yardstick the benchmarks hold the
// program's libsoxr conversion against: fed a piece at a time, then silence until the sound's end
// has come through.
#include <cstddef>
#include <optional>

#include "audio/convert.h"
#include "audio/decode.h"

namespace benchconvert {

// Fed `pieceFrames` frames at a time.
std::optional<audio::Converted> SdlStream(const audio::Decoded& decoded, int rate,
                                          std::size_t pieceFrames);
// Fed 4,096 frames at a time (kSdlStreamPieceFrames), as a loader that streams a file would.
inline constexpr std::size_t kSdlStreamPieceFrames = 4096;
std::optional<audio::Converted> SdlStreamInPieces(const audio::Decoded& decoded, int rate);
// The whole sound at once: SDL's resampler alone, without the slips between pieces.
std::optional<audio::Converted> SdlStreamAtOnce(const audio::Decoded& decoded, int rate);

}  // namespace benchconvert
