#include "audio/limiter.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

float FromDb(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Per-frame factor of an exponential fall with time constant `seconds` (0: none, at once).
float FallFactor(double seconds, int rate) {
  return seconds > 0 ? static_cast<float>(std::exp(-1.0 / (seconds * rate))) : 0.0f;
}

// Levels far below anything audible are taken as silence, so that a long decay never reaches
// the denormal range, where arithmetic is slow.
constexpr float kSilentLevel = 1e-9f;

// While the hold runs, a level this close under the held peak starts it afresh. A steady tone's
// crests are sampled a little off the crest itself, each by a different hair, so the next one
// seldom reaches the first; each must still keep the gain where the first one set it, or the
// gain would let go between them and fall again at the next, a ripple at the tone's own rate. A
// sample lies at most half a step from the crest, so within cos(pi f / rate) of it: 0.98 or more
// up to 3 kHz at 48 kHz. A drum that decays faster than 2 % a crest is released as before; a
// slower one is held until its crests have fallen 2 % under the held peak. Once the hold has run
// out, only a new peak stops the release: a crest that happened to fall just under the releasing
// peak would otherwise hold a tone just under the threshold a hair down for as long as it lasts.
constexpr float kHoldMargin = 0.98f;

}  // namespace

PeakLimiter::PeakLimiter(const LimiterShape& shape, int rate)
    : thresholdDb_(shape.thresholdDb),
      kneeWidthDb_(2 * (shape.ceilingDb - shape.thresholdDb)),
      threshold_(FromDb(shape.thresholdDb)),
      kneeTop_(FromDb(thresholdDb_ + kneeWidthDb_)),
      ceiling_(FromDb(shape.ceilingDb)),
      holdFrames_(std::lround(shape.holdSeconds * rate)),
      releaseFactor_(FallFactor(shape.releaseSeconds, rate)),
      smoothFactor_(FallFactor(shape.smoothSeconds, rate)) {}

// The knee runs from the threshold T to T + W, W = 2 (ceiling - T) in decibels; on it the output
// level is e - (e - T)^2 / 2W, which leaves the unity line with its slope and meets the ceiling
// (T + W/2) level, where the brick wall takes over.
float PeakLimiter::GainFor(float envelope) const {
  if (envelope <= threshold_) return 1.0f;
  if (envelope >= kneeTop_) return ceiling_ / envelope;
  const double level = 20.0 * std::log10(static_cast<double>(envelope));
  const double over = level - thresholdDb_;
  const double reduction = over * over / (2 * kneeWidthDb_);
  return static_cast<float>(std::pow(10.0, -reduction / 20.0));
}

void PeakLimiter::Process(float* samples, std::size_t frames) {
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = samples + 2 * f;
    const float level = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
    if (level >= held_) {
      held_ = level;
      holdLeft_ = holdFrames_;
    } else if (holdLeft_ > 0) {
      holdLeft_ = level >= kHoldMargin * held_ ? holdFrames_ : holdLeft_ - 1;
    } else {
      held_ = held_ > kSilentLevel ? held_ * releaseFactor_ : 0.0f;
    }
    if (held_ >= envelope_) {
      envelope_ = held_;  // the smoothing is on the falling side only
    } else {
      const float smoothed = smoothFactor_ * envelope_ + (1 - smoothFactor_) * held_;
      envelope_ = std::max(held_, smoothed > kSilentLevel ? smoothed : 0.0f);
    }
    const float gain = GainFor(envelope_);
    if (gain != 1.0f) {
      // The gain's rounding must not lift a sample past the ceiling.
      frame[0] = std::clamp(frame[0] * gain, -ceiling_, ceiling_);
      frame[1] = std::clamp(frame[1] * gain, -ceiling_, ceiling_);
    }
  }
}

}  // namespace audio
