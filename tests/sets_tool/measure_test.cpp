// The measure of a sound file as the choice of the pads uses it: its peak over every channel, its
// length, and the pitch a struck drum rings at, on files written here with libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "measure.h"

namespace {

using namespace setsfixtures;
using setstool::MeasureSound;

constexpr double kPi = 3.14159265358979323846;

// A struck drum: a few milliseconds of rising noise, then a sine of `hz` decaying by `decayDb`
// a second from `peak`, for `seconds`; in every channel, or only in the last when `lastOnly`.
std::vector<double> Strike(double hz, double peak, double seconds, int rate, int channels,
                           double decayDb = 30, bool lastOnly = false) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<double> out(frames * channels, 0.0);
  std::uint32_t noise = 12345;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / rate;
    const double envelope = std::pow(10.0, -decayDb * t / 20.0);
    double s = peak * envelope * std::sin(2 * kPi * hz * t);
    if (t < 0.003) {  // the stick's click, below the ring's peak
      noise = noise * 1664525u + 1013904223u;
      s += 0.2 * peak * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
    }
    for (int c = 0; c < channels; ++c) {
      if (!lastOnly || c == channels - 1) out[f * channels + c] = s;
    }
  }
  return out;
}

TEST(MeasureSound, PitchPeakAndLengthOfAStrike) {
  struct Case {
    double hz, peak, seconds;
    int rate, channels, format;
    const char* extension;
  };
  const std::vector<Case> cases = {
      {55, 0.8, 1.5, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"},
      {98, 0.5, 0.8, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, ".wav"},
      {147, 0.25, 0.6, 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac"},
      {220, 0.7, 0.5, 96000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav"},
      {440, 0.85, 0.4, 44100, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ".aif"},
      {880, 0.33, 0.3, 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz");
    const std::string path =
        dir.path() + "/tom " + std::to_string(static_cast<int>(c.hz)) + c.extension;
    const auto frames = Strike(c.hz, c.peak, c.seconds, c.rate, c.channels);
    WriteWithLibsndfile(path, c.format, c.rate, c.channels, frames);
    double peak = 0;
    for (const double s : frames) peak = std::max(peak, std::abs(s));
    const auto m = MeasureSound(path);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->peak, peak, 1e-4);
    EXPECT_NEAR(m->seconds, c.seconds, 1.0 / c.rate);
    ASSERT_TRUE(m->pitchHz);
    EXPECT_NEAR(*m->pitchHz, c.hz, c.hz * 0.01);
  }
}

// Noise (a snare's wires, a hat) has no pitch; nor has a sound too short to ring.
TEST(MeasureSound, NoPitchWhenUnsure) {
  TempFolder dir;
  std::vector<double> noise(44100 / 2);
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    noise[i] = 0.8 * std::pow(0.9999, static_cast<double>(i)) *
               (static_cast<double>(state >> 8) / (1 << 24) - 0.5);
  }
  WriteWithLibsndfile(dir.path() + "/snare.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                      noise);
  const auto snare = MeasureSound(dir.path() + "/snare.wav");
  ASSERT_TRUE(snare);
  EXPECT_FALSE(snare->pitchHz) << *snare->pitchHz;

  WriteWithLibsndfile(dir.path() + "/tick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                      Strike(200, 0.5, 0.04, 44100, 1));
  const auto tick = MeasureSound(dir.path() + "/tick.wav");
  ASSERT_TRUE(tick);
  EXPECT_FALSE(tick->pitchHz);
  EXPECT_NEAR(tick->seconds, 0.04, 1e-4);
}

// The peak of every channel counts, not only the first or the mixture.
TEST(MeasureSound, PeakOverAllChannels) {
  TempFolder dir;
  const std::string path = dir.path() + "/right.wav";
  const auto frames = Strike(300, 0.6, 0.3, 44100, 2, 30, true);
  WriteWithLibsndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames);
  double right = 0;
  for (std::size_t i = 1; i < frames.size(); i += 2) right = std::max(right, std::abs(frames[i]));
  const auto m = MeasureSound(path);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->peak, right, 1e-4);
  ASSERT_TRUE(m->pitchHz);
  EXPECT_NEAR(*m->pitchHz, 300, 3);
}

// A long file is read in blocks: its length, and the pitch of its opening strike.
TEST(MeasureSound, LongFiles) {
  TempFolder dir;
  const std::string path = dir.path() + "/Kick Loop 120bpm.flac";
  WriteWithLibsndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                      Strike(60, 0.8, 30, 44100, 2, 2));
  const auto m = MeasureSound(path);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->seconds, 30, 1e-3);
  ASSERT_TRUE(m->pitchHz);
  EXPECT_NEAR(*m->pitchHz, 60, 1);
}

TEST(MeasureSound, FilesThatAreNotSound) {
  TempFolder dir;
  WriteFile(dir.path() + "/notes.wav", "not a sound at all, only words");
  EXPECT_FALSE(MeasureSound(dir.path() + "/notes.wav"));
  EXPECT_FALSE(MeasureSound(dir.path() + "/missing.wav"));
  // A name outside ASCII is reached on every system.
  const std::string odd =
      dir.path() + "/Caisse claire \xC3\xA9t\xC3\xA9 \xE5\xA4\xAA\xE9\xBC\x93.wav";
  WriteWithLibsndfile(odd, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                      Strike(180, 0.5, 0.3, 44100, 1));
  const auto m = MeasureSound(odd);
  ASSERT_TRUE(m);
  EXPECT_GT(m->peak, 0.45);
}

}  // namespace
