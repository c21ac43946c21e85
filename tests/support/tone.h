#pragma once
// Finding a tone in recorded samples: the amplitude of one frequency in a Hann-windowed stretch,
// by the Goertzel recurrence. Tests tell which voice sounds by the tone each voice is made of.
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

}  // namespace tone
