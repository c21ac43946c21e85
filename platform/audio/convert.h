#pragma once
// Conversion of decoded samples to the output's rate and layout, once, when a sound is loaded.
#include <cstddef>
#include <memory>
#include <optional>

#include "audio/decode.h"

namespace audio {

// Converted samples: interleaved stereo float frames.
struct Converted {
  std::unique_ptr<float[]> samples;
  std::size_t frames = 0;
};

// Converts decoded samples to stereo float at `rate` with SDL's own converter, straight into a
// buffer of the converted sound's exact size. Nothing when the result would be over 1 GiB or the
// converter fails.
std::optional<Converted> Convert(const Decoded& decoded, int rate);

}  // namespace audio
