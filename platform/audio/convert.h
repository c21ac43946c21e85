#pragma once
// Conversion of decoded samples to the output's rate and layout, once, when a sound is loaded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/decode.h"

namespace audio {

// Converted samples: interleaved stereo float frames.
struct Converted {
  std::unique_ptr<float[]> samples;
  std::size_t frames = 0;
};

// How many frames `frames` at `inRate` last at `outRate`: round(frames * outRate / inRate).
std::uint64_t ConvertedFrames(std::uint64_t frames, int inRate, int outRate);

// Converts decoded samples to stereo float at `rate` (a mono sound is heard on both sides),
// straight into a buffer of the converted sound's exact size, ConvertedFrames long. At the same
// rate the samples are only scaled (s / 32768). Otherwise they are resampled by libsoxr (its
// high-quality recipe, intermediate phase): the converted sound starts at the source's first sample (the
// filter's delay is taken off) and a single-sample click stays one click at the same moment. One
// thread per call, so calls on different threads run side by side. Nothing when the result would
// be over 1 GiB or the converter fails.
std::optional<Converted> Convert(const Decoded& decoded, int rate);

}  // namespace audio
