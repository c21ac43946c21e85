#include "measure.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fs/sound_file.h"

namespace setstool {
namespace {

constexpr sf_count_t kReadFrames = 4096;

// The pitch is read from the ring after the attack: from kSettleSeconds after the loudest
// moment, over kWindowSeconds, for fundamentals from kLowestHz to kHighestHz.
constexpr double kSettleSeconds = 0.02;
constexpr double kWindowSeconds = 0.1;
constexpr double kLowestHz = 40;
constexpr double kHighestHz = 1000;
// The ring is looked at this many times a second at most (neighbouring samples averaged), which
// keeps every fundamental up to kHighestHz and makes the search cheap at any sample rate.
constexpr int kRingRate = 8000;
// How alike the ring must be to itself one period later (normalised, 1 for a pure tone) for the
// period to count; below it the sound is noise (a snare, a hat) and has no pitch.
constexpr double kClearPeriod = 0.6;
// The first peak of the likeness at least this near the highest is the period (not a multiple of
// it).
constexpr double kNearHighest = 0.9;

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// The fundamental of `x` (mono, a ring that may decay), or nothing when it has none clearly.
// The likeness at lag t is x[i] x[i+t] summed, over the square root of both parts' energies, so
// a decay does not favour short lags.
std::optional<double> Fundamental(const std::vector<double>& x, int rate) {
  const std::size_t minLag = static_cast<std::size_t>(std::floor(rate / kHighestHz));
  const std::size_t maxLag = static_cast<std::size_t>(std::ceil(rate / kLowestHz));
  if (minLag < 2 || x.size() < maxLag * 2) return std::nullopt;
  const std::size_t n = x.size() - maxLag;
  std::vector<double> likeness(maxLag + 2, 0.0);
  double head = 0;
  for (std::size_t i = 0; i < n; ++i) head += x[i] * x[i];
  if (head <= 0) return std::nullopt;
  for (std::size_t lag = minLag - 1; lag <= maxLag + 1 && lag + n <= x.size(); ++lag) {
    double cross = 0, tail = 0;
    for (std::size_t i = 0; i < n; ++i) {
      cross += x[i] * x[i + lag];
      tail += x[i + lag] * x[i + lag];
    }
    likeness[lag] = tail > 0 ? cross / std::sqrt(head * tail) : 0.0;
  }
  double highest = 0;
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) highest = std::max(highest, likeness[lag]);
  if (highest < kClearPeriod) return std::nullopt;
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    const double l = likeness[lag];
    if (l < kNearHighest * highest || l < likeness[lag - 1] || l < likeness[lag + 1]) continue;
    // Between samples: the top of the parabola through the peak and its neighbours.
    const double a = likeness[lag - 1], b = l, c = likeness[lag + 1];
    const double bend = a - 2 * b + c;
    const double shift = bend < 0 ? 0.5 * (a - c) / bend : 0.0;
    return rate / (static_cast<double>(lag) + shift);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SoundMeasure> MeasureSound(const std::string& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(fs::OpenSoundFile(path, SFM_READ, &info));
  if (!file || info.channels < 1 || info.samplerate < 1) return std::nullopt;
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  const std::size_t settle = static_cast<std::size_t>(kSettleSeconds * info.samplerate);
  const std::size_t step = static_cast<std::size_t>(std::max(1, info.samplerate / kRingRate));
  const int ringRate = info.samplerate / static_cast<int>(step);
  const std::size_t wanted =
      static_cast<std::size_t>((kWindowSeconds + 1.0 / kLowestHz) * ringRate) + 2;

  // One pass in blocks: the peak, the length, and the mono ring after the loudest moment so far
  // (started again whenever a louder one comes), so memory stays small for any length.
  SoundMeasure m;
  double loudestMono = 0;
  std::size_t sinceLoudest = 0;
  std::vector<double> ring;
  ring.reserve(wanted);
  double stepSum = 0;  // of the samples since the ring's last one
  std::size_t stepCount = 0;
  std::vector<double> block(static_cast<std::size_t>(kReadFrames) * channels);
  std::uint64_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_double(file.get(), block.data(), kReadFrames);
    if (got <= 0) break;
    for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f) {
      double mono = 0;
      for (std::size_t c = 0; c < channels; ++c) {
        const double s = block[f * channels + c];
        m.peak = std::max(m.peak, std::abs(s));
        mono += s;
      }
      mono /= static_cast<double>(channels);
      if (std::abs(mono) > loudestMono) {
        loudestMono = std::abs(mono);
        sinceLoudest = 0;
        ring.clear();
        stepSum = 0;
        stepCount = 0;
      } else if (++sinceLoudest > settle && ring.size() < wanted) {
        stepSum += mono;
        if (++stepCount == step) {
          ring.push_back(stepSum / static_cast<double>(step));
          stepSum = 0;
          stepCount = 0;
        }
      }
    }
    frames += static_cast<std::uint64_t>(got);
  }
  m.seconds = static_cast<double>(frames) / info.samplerate;
  m.pitchHz = Fundamental(ring, ringRate);
  return m;
}

}  // namespace setstool
