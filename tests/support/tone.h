#pragma once
// Finding a tone in recorded samples: the amplitude of one frequency in a Hann-windowed stretch,
// by the Goertzel recurrence (tests tell which voice sounds by the tone each voice is made of);
// and how cleanly a tone comes through: the tone fitted out of the samples and what is left.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tone {

// The amplitude of the tone `hz` in the Hann-windowed samples [from, from + window) of a
// recording at `rate` (a full-scale sine whose frequency sits on a whole bin gives about 1).
inline double Amplitude(const std::vector<float>& samples, std::size_t from, double hz, int rate,
                        int window) {
  const double w = 2 * std::numbers::pi * hz / rate, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int i = 0; i < window; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / window);
    const double s0 = samples[from + static_cast<std::size_t>(i)] * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 4 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / window;
}

// A steady tone fitted out of samples (least squares, frequency known, amplitude and phase free):
// its amplitude, and everything that is not the tone relative to the tone's power, over the whole
// stretch and in its worst window.
struct Fitted {
  double amplitude = 0;
  double residualDb = 0;
  double worstWindowDb = 0;
};

inline double PowerDb(double residualPower, double amplitude) {
  const double tonePower = amplitude * amplitude / 2;
  return 10 * std::log10(std::max(residualPower, 1e-30) / std::max(tonePower, 1e-30));
}

// Fits `hz` in `count` samples taken every `stride` floats from `samples`, at `rate`; the worst
// window is the worst of the whole `window`-sample stretches from the start.
inline Fitted Fit(const float* samples, std::size_t stride, std::size_t count, double hz, int rate,
                  std::size_t window) {
  const double w = 2 * std::numbers::pi * hz / rate;
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s = std::sin(w * static_cast<double>(i)), c = std::cos(w * static_cast<double>(i));
    const double y = samples[i * stride];
    ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  Fitted fitted;
  fitted.amplitude = std::hypot(a, b);
  double total = 0, inWindow = 0, worst = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = w * static_cast<double>(i);
    const double e = samples[i * stride] - (a * std::sin(x) + b * std::cos(x));
    total += e * e;
    inWindow += e * e;
    if ((i + 1) % window == 0) {
      worst = std::max(worst, inWindow / static_cast<double>(window));
      inWindow = 0;
    }
  }
  fitted.residualDb = PowerDb(total / static_cast<double>(count), fitted.amplitude);
  fitted.worstWindowDb = PowerDb(worst, fitted.amplitude);
  return fitted;
}

}  // namespace tone
