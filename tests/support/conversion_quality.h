#pragma once
// How cleanly sample-rate conversion carries a tone: the rate pairs and tones that the conversion
// tests and the quality table measure, the 16-bit tones they convert, and the measurement of what
// comes out (the tone fitted out of the converted sound: what is left, and the tone's level).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/decode.h"
#include "tone.h"

namespace conversionquality {

struct RatePair {
  int in, out;
};
inline constexpr RatePair kRatePairs[] = {{44100, 48000}, {48000, 44100}, {22050, 48000},
                                          {32000, 48000}, {96000, 48000}, {8000, 48000},
                                          {11025, 44100}};

// A 16-bit tone of this amplitude (about -6 dBFS) lasting kSeconds.
inline constexpr int kAmplitude = 16000;
inline constexpr double kSeconds = 1.0;
// The tone starts and stops at once; the measurement leaves out this much at either end.
inline constexpr double kEdgeSeconds = 0.025;
// The windows in which the residual is measured too.
inline constexpr double kWindowSeconds = 0.020;

// The tones measured at a rate pair: from 20 Hz up to 0.9 times the lower of the two Nyquist
// frequencies, that edge included.
inline std::vector<double> Tones(RatePair pair) {
  const double top = 0.9 * std::min(pair.in, pair.out) / 2;
  std::vector<double> tones;
  for (const double hz : {20.0, 100.0, 1000.0, 3000.0, 5000.0, 10000.0, 15000.0, 18000.0}) {
    if (hz < top) tones.push_back(hz);
  }
  tones.push_back(std::floor(top));
  return tones;
}

// A mono 16-bit tone at `rate`.
inline audio::Decoded ToneSource(int rate, double hz) {
  audio::Decoded d;
  d.rate = rate;
  d.channels = 1;
  const std::size_t frames = static_cast<std::size_t>(kSeconds * rate);
  d.samples.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    d.samples[i] = static_cast<std::int16_t>(std::lround(
        kAmplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
  }
  return d;
}

struct Quality {
  double residualDb = 0;     // everything but the tone, over the whole sound
  double worstWindowDb = 0;  // the same in the worst kWindowSeconds window
  double levelDb = 0;        // the tone's level against the source's
};

// Measures the tone `hz` in the left channel of converted stereo float frames at `rate`.
inline Quality Measure(const float* stereo, std::size_t frames, int rate, double hz) {
  const std::size_t edge = static_cast<std::size_t>(kEdgeSeconds * rate);
  if (frames <= 2 * edge) return {0, 0, -100};
  const tone::Fitted f =
      tone::Fit(stereo + 2 * edge, 2, frames - 2 * edge, hz, rate,
                static_cast<std::size_t>(kWindowSeconds * rate));
  return {f.residualDb, f.worstWindowDb, 20 * std::log10(f.amplitude * 32768.0 / kAmplitude)};
}

}  // namespace conversionquality
