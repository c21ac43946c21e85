// The limiter at the end of the mix, driven through the mixer as the audio thread drives it: the
// sum passes bit for bit while it stays at or below the threshold, no sample passes the ceiling
// whatever the number of playbacks, and the gain comes back after a pile-up.
#include "audio/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audio/convert.h"
#include "audio/mixer.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 128;  // as the outputs ask

float FromDb(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }
const float kThreshold = FromDb(audio::kDrumLimiter.thresholdDb);
const float kCeiling = FromDb(audio::kDrumLimiter.ceilingDb);

// A drum-like voice: a decaying tone with a noisy attack, stereo, scaled to peak at `peak`.
std::vector<float> Voice(double hz, double seconds, float peak, unsigned seed = 1) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> s(2 * frames);
  std::uint32_t noise = seed;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * std::exp(-t / 0.01);
    const double v =
        (std::sin(2 * std::numbers::pi * hz * t) + hiss) * std::exp(-t / (seconds / 4));
    s[2 * f] = static_cast<float>(v);
    s[2 * f + 1] = static_cast<float>(0.8 * v);
  }
  float most = 0;
  for (float v : s) most = std::max(most, std::fabs(v));
  for (float& v : s) v *= peak / most;
  return s;
}

// `voices` started together (each its own playback), mixed in output buffers for `frames`.
std::vector<float> Mixed(const std::vector<const std::vector<float>*>& voices, std::size_t frames,
                         int rate = kRate) {
  audio::Mixer mixer;
  mixer.SetRate(rate);
  std::uint32_t id = 0;
  for (const auto* v : voices) mixer.Start(v->data(), v->size() / 2, id++);
  std::vector<float> out(2 * frames);
  for (std::size_t done = 0; done < frames; done += kBuffer) {
    mixer.Mix(out.data() + 2 * done,
              static_cast<int>(std::min<std::size_t>(kBuffer, frames - done)));
  }
  return out;
}

float Peak(const std::vector<float>& s) {
  float most = 0;
  for (float v : s) most = std::max(most, std::fabs(v));
  return most;
}

// Below the threshold nothing is touched: the output is the plain sum, to the bit.
struct Quiet {
  const char* name;
  std::vector<float> peaks;  // one voice each, started together
};
void PrintTo(const Quiet& c, std::ostream* os) { *os << c.name; }
class BelowTheThreshold : public testing::TestWithParam<Quiet> {};

TEST_P(BelowTheThreshold, PassesBitForBit) {
  std::vector<std::vector<float>> voices;
  for (std::size_t k = 0; k < GetParam().peaks.size(); ++k) {
    voices.push_back(Voice(80.0 + 170.0 * static_cast<double>(k), 0.3, GetParam().peaks[k],
                           static_cast<unsigned>(k + 1)));
  }
  std::vector<const std::vector<float>*> started;
  std::vector<float> sum(voices.front().size(), 0.0f);
  for (const auto& v : voices) {
    started.push_back(&v);
    for (std::size_t i = 0; i < v.size(); ++i) sum[i] += v[i];
  }
  ASSERT_LE(Peak(sum), kThreshold);
  EXPECT_EQ(Mixed(started, sum.size() / 2), sum);
}

INSTANTIATE_TEST_SUITE_P(
    Limiter, BelowTheThreshold,
    testing::Values(Quiet{"OneVoiceAtTheThreshold", {kThreshold}},
                    Quiet{"OneVoiceNormalisedToMinusOneDb", {FromDb(-1)}},
                    Quiet{"TwoVoicesSummingToTheThreshold", {kThreshold / 2, kThreshold / 2}}),
    [](const testing::TestParamInfo<Quiet>& info) { return std::string(info.param.name); });

// However many full-scale voices pile up, no output sample passes the ceiling.
class AtFullScale : public testing::TestWithParam<int> {};

TEST_P(AtFullScale, NoSamplePassesTheCeiling) {
  const int count = GetParam();
  std::vector<std::vector<float>> voices;
  for (int k = 0; k < std::min(count, 6); ++k) {
    voices.push_back(Voice(60.0 + 90.0 * k, 0.2, 1.0f, static_cast<unsigned>(k + 1)));
  }
  std::vector<const std::vector<float>*> started;
  for (int k = 0; k < count; ++k)
    started.push_back(&voices[static_cast<std::size_t>(k) % voices.size()]);
  const auto out = Mixed(started, voices.front().size() / 2);
  EXPECT_LE(Peak(out), kCeiling);
  EXPECT_LT(Peak(out), 1.0f);
  // And it is limited, not silenced: the loudest moment sits on the ceiling.
  EXPECT_GT(Peak(out), FromDb(audio::kDrumLimiter.ceilingDb - 0.1));
}

INSTANTIATE_TEST_SUITE_P(Limiter, AtFullScale, testing::Values(2, 6, 1000));

// A pile on one side turns both sides down alike: the kit's stereo picture stays where it was.
TEST(Limiter, BothSidesTakeTheSameGain) {
  std::vector<float> left(2 * 4800), right(2 * 4800);
  for (std::size_t f = 0; f < 4800; ++f) {
    left[2 * f] = static_cast<float>(std::sin(0.05 * static_cast<double>(f)));
    right[2 * f + 1] = 0.25f * static_cast<float>(std::sin(0.07 * static_cast<double>(f)));
  }
  const auto out = Mixed({&left, &left, &right}, 4800);
  for (std::size_t f = 0; f < 4800; ++f) {
    const float gainLeft = out[2 * f] / (2 * left[2 * f]);
    const float gainRight = out[2 * f + 1] / right[2 * f + 1];
    if (std::fabs(left[2 * f]) > 0.01f && std::fabs(right[2 * f + 1]) > 0.01f) {
      ASSERT_NEAR(gainLeft, gainRight, 1e-4f) << "frame " << f;
    }
  }
  EXPECT_LE(Peak(out), kCeiling);
}

// After a pile-up the gain comes back smoothly: quiet clicks every millisecond after it are
// turned down less and less, never more (no dips), and are untouched again within 150 ms, at any
// output rate (hold and release are counted in time, not in frames).
class AfterAPileUp : public testing::TestWithParam<int> {};

TEST_P(AfterAPileUp, TheGainComesBackWithinTheRelease) {
  const int rate = GetParam();
  const int perMs = rate / 1000;
  std::vector<float> burst(2 * static_cast<std::size_t>(rate) / 20, 1.0f), click{0.25f, 0.25f};
  audio::Mixer mixer;
  mixer.SetRate(rate);
  for (std::uint32_t k = 0; k < 6; ++k) mixer.Start(burst.data(), burst.size() / 2, k);
  std::vector<float> block(2 * static_cast<std::size_t>(perMs));
  for (std::size_t left = burst.size() / 2; left > 0;) {
    const int n = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(perMs)));
    mixer.Mix(block.data(), n);
    left -= static_cast<std::size_t>(n);
  }
  std::vector<float> heard;
  for (int ms = 0; ms < 300; ++ms) {
    mixer.Start(click.data(), 1, 100 + static_cast<std::uint32_t>(ms));
    mixer.Mix(block.data(), perMs);
    heard.push_back(block[0]);
  }
  EXPECT_LT(heard.front(), 0.25f);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << "the gain dipped on its way back";
  const auto back = std::find(heard.begin(), heard.end(), 0.25f) - heard.begin();
  EXPECT_LE(back, 150) << "ms after the pile-up";
  EXPECT_GE(back, 80) << "ms after the pile-up: back before the hold and release have run";
}

INSTANTIATE_TEST_SUITE_P(Limiter, AfterAPileUp, testing::Values(44100, 48000, 96000));

// A steady tone whose crests sit just under the threshold, heard through a pile-up and after it:
// the gain comes back all the way and the tone plays bit for bit again. (Crests close under the
// held peak hold it only while the hold runs; were they to stop the release, a crest landing
// just under the falling peak would hold the gain a hair down for as long as the tone lasts.)
class AToneJustUnderTheThreshold : public testing::TestWithParam<double> {};

TEST_P(AToneJustUnderTheThreshold, IsUntouchedAgainAfterAPileUp) {
  const std::size_t frames = kRate;
  std::vector<float> tone(2 * frames), burst(2 * kRate / 20, 1.0f);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    tone[2 * f] = tone[2 * f + 1] =
        static_cast<float>(0.995 * kThreshold * std::sin(2 * std::numbers::pi * GetParam() * t));
  }
  const auto out = Mixed({&tone, &burst, &burst, &burst}, frames);
  const std::size_t from = 2 * (kRate / 20 + kRate * 15 / 100);  // 150 ms after the pile-up
  EXPECT_LE(Peak(out), kCeiling);
  const auto differs = std::mismatch(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                                     tone.begin() + static_cast<std::ptrdiff_t>(from));
  const auto frame = static_cast<double>((differs.first - out.begin()) / 2);
  EXPECT_TRUE(differs.first == out.end())
      << "turned down at " << 1000.0 * frame / kRate << " ms: " << *differs.first << " for "
      << *differs.second;
}

// Hertz.
INSTANTIATE_TEST_SUITE_P(Limiter, AToneJustUnderTheThreshold,
                         testing::Values(38.0, 51.0, 65.0, 110.0));

// A steady tone over the threshold takes one gain for as long as it lasts, once its first peak
// has set it: the gain neither lets go between the tone's peaks nor falls again at the next one,
// though the sampled peaks differ by a hair. (Such a ripple at a low drum's fundamental adds
// tones of its own.) On the brick wall and on the knee, and down to 26 Hz, where the hold still
// outlasts half a period.
struct Steady {
  double hz;
  double overDb;  // the sine's peak over the threshold
};
void PrintTo(const Steady& c, std::ostream* os) {
  *os << c.hz << " Hz, " << c.overDb << " dB over";
}
class SteadyTone : public testing::TestWithParam<Steady> {};

TEST_P(SteadyTone, TakesOneGainOnceSettled) {
  const double amplitude = FromDb(audio::kDrumLimiter.thresholdDb + GetParam().overDb);
  const std::size_t frames = kRate;
  std::vector<float> tone(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    tone[2 * f] = tone[2 * f + 1] =
        static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * GetParam().hz * t));
  }
  const auto out = Mixed({&tone}, frames);
  float most = 0, least = 2;
  for (std::size_t i = 2 * (kRate / 10); i < out.size(); ++i) {
    if (std::fabs(tone[i]) < 0.1 * amplitude) continue;
    const float gain = out[i] / tone[i];
    most = std::max(most, gain);
    least = std::min(least, gain);
  }
  EXPECT_LE(20 * std::log10(most / least), 0.01) << "dB of gain ripple";
  EXPECT_LT(most, 1.0f) << "the tone is turned down";
  EXPECT_LE(Peak(out), kCeiling);
}

INSTANTIATE_TEST_SUITE_P(Limiter, SteadyTone,
                         testing::Values(Steady{55, 6}, Steady{26, 6}, Steady{33, 6},
                                         Steady{51, 6}, Steady{30.75, 6}, Steady{55, 0.5},
                                         Steady{110, 0.5}));

// Silence in, silence out: exact zeros, before and long after a pile-up.
TEST(Limiter, SilenceStaysSilence) {
  std::vector<float> loud(2 * 4800, 1.0f), silence(2 * 48000, 0.0f);
  audio::Mixer mixer;
  mixer.SetRate(kRate);
  std::vector<float> out(2 * kBuffer, 0.5f);
  mixer.Mix(out.data(), kBuffer);
  EXPECT_EQ(out, std::vector<float>(2 * kBuffer, 0.0f));
  for (std::uint32_t k = 0; k < 4; ++k) mixer.Start(loud.data(), 4800, k);
  for (int i = 0; i < 2 * 48000 / kBuffer; ++i) {
    mixer.Mix(out.data(), kBuffer);
    if (i > 4800 / kBuffer) {
      ASSERT_EQ(out, std::vector<float>(2 * kBuffer, 0.0f)) << "buffer " << i;
    }
  }
}

// While nothing sounds and the gain is at rest, the mixer leaves the limiter out; what is heard
// does not change for it. A pile-up, then silence, then a quiet strike and, 20 ms into it, two
// full-scale ones: all of it comes out exactly as from one limiter run over the whole plain sum,
// whether the silence ends while the gain is still down, as it comes back, or long after (each
// strike at the first frame of the period it was started before).
class AfterSilence : public testing::TestWithParam<int> {};

TEST_P(AfterSilence, StrikesComeOutAsIfTheLimiterHadRunThrough) {
  // On 16-bit steps, as recorded voices are: their sums are exact in any order (the mixer's
  // order changes as playbacks end).
  const auto steps = [](std::vector<float> v) {
    for (float& x : v) x = std::round(x * 32768.0f) / 32768.0f;
    return v;
  };
  const auto loud = steps(Voice(70, 0.2, 1.0f, 1)), quiet = steps(Voice(300, 0.2, 0.5f, 2)),
             other = steps(Voice(130, 0.2, 1.0f, 3));
  // The pile-up is cut off 50 ms in, still well over the threshold, at the end of a period.
  const std::vector<float> cut(loud.begin(), loud.begin() + 2 * 19 * kBuffer);
  const std::size_t gap = static_cast<std::size_t>(GetParam()) * kRate / 1000 / kBuffer;
  const std::size_t quietAt = 19 + gap, pileAt = quietAt + 20 * kRate / 1000 / kBuffer;
  struct Strike {
    std::size_t period;
    const std::vector<float>* voice;
  };
  const Strike strikes[] = {{0, &cut},         {0, &cut},       {0, &cut},
                            {quietAt, &quiet}, {pileAt, &loud}, {pileAt, &other}};
  const std::size_t periods = pileAt + 2 * loud.size() / 2 / kBuffer;

  std::vector<float> sum(2 * kBuffer * periods, 0.0f);
  for (const Strike& s : strikes) {
    float* at = sum.data() + 2 * kBuffer * s.period;
    for (std::size_t i = 0; i < s.voice->size(); ++i) at[i] += (*s.voice)[i];
  }
  std::vector<float> expected = sum;
  audio::PeakLimiter limiter(audio::kDrumLimiter, kRate);
  for (std::size_t p = 0; p < periods; ++p) {
    limiter.Process(expected.data() + 2 * kBuffer * p, kBuffer);
  }

  audio::Mixer mixer;
  mixer.SetRate(kRate);
  std::vector<float> heard(sum.size(), 1.0f);
  std::uint32_t id = 0;
  for (std::size_t p = 0; p < periods; ++p) {
    for (const Strike& s : strikes) {
      if (s.period == p) mixer.Start(s.voice->data(), s.voice->size() / 2, id++);
    }
    mixer.Mix(heard.data() + 2 * kBuffer * p, kBuffer);
  }
  ASSERT_NE(expected, sum) << "the pile-ups are limited";
  const auto differs = std::mismatch(heard.begin(), heard.end(), expected.begin());
  EXPECT_TRUE(differs.first == heard.end())
      << "first at frame " << (differs.first - heard.begin()) / 2 << ": " << *differs.first
      << " heard, " << *differs.second << " expected (sum " << sum[differs.first - heard.begin()]
      << ")";
}

// Milliseconds of silence after the pile-up's end (in whole periods).
INSTANTIATE_TEST_SUITE_P(Limiter, AfterSilence, testing::Values(0, 10, 40, 80, 150, 2000));

}  // namespace

// Voices the sets tool normalised to -1 dBFS, converted to the output's rate: conversion adds
// inter-sample peaks of a fraction of a decibel, which stay under the threshold, so each such
// voice heard alone plays exactly as converted.
namespace {

// A 16-bit voice at `rate` like the sets tool writes with --normalize: peak at -1 dBFS.
audio::Decoded NormalisedRecording(const char* kind, int rate) {
  const std::size_t frames = static_cast<std::size_t>(rate) * 3 / 10;
  std::vector<double> v(frames);
  std::uint32_t noise = 7;
  double previous = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / rate;
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<double>(noise >> 8) / (1 << 24) - 0.5;
    const std::string k = kind;
    if (k == "kick")
      v[f] = std::sin(2 * std::numbers::pi * (50 + 100 * std::exp(-t / 0.02)) * t) *
             std::exp(-t / 0.15);
    if (k == "snare")
      v[f] = (0.5 * std::sin(2 * std::numbers::pi * 190 * t) + white) * std::exp(-t / 0.06);
    if (k == "hat") v[f] = (white - previous) * std::exp(-t / 0.03);  // mostly high
    previous = white;
  }
  double most = 0;
  for (double s : v) most = std::max(most, std::fabs(s));
  audio::Decoded d;
  d.rate = rate;
  d.channels = 1;
  for (double s : v)
    d.samples.push_back(static_cast<std::int16_t>(std::lround(s / most * 32768 * FromDb(-1))));
  return d;
}

struct Normalised {
  const char* kind;
  int rate;
  int outputRate;
};
void PrintTo(const Normalised& c, std::ostream* os) {
  *os << c.kind << c.rate << "to" << c.outputRate;
}
class NormalisedVoice : public testing::TestWithParam<Normalised> {};

TEST_P(NormalisedVoice, PlaysAloneAsConverted) {
  const auto converted =
      audio::Convert(NormalisedRecording(GetParam().kind, GetParam().rate), GetParam().outputRate);
  ASSERT_TRUE(converted);
  std::vector<float> voice(converted->samples.get(),
                           converted->samples.get() + 2 * converted->frames);
  EXPECT_LE(Peak(voice), kThreshold)
      << "converted peak " << 20 * std::log10(Peak(voice)) << " dBFS";
  EXPECT_EQ(Mixed({&voice}, converted->frames, GetParam().outputRate), voice);
}

INSTANTIATE_TEST_SUITE_P(
    Limiter, NormalisedVoice,
    testing::Values(Normalised{"kick", 44100, 48000}, Normalised{"snare", 44100, 48000},
                    Normalised{"hat", 44100, 48000}, Normalised{"hat", 48000, 44100},
                    Normalised{"snare", 22050, 48000}, Normalised{"hat", 96000, 48000}),
    [](const testing::TestParamInfo<Normalised>& info) {
      return std::string(info.param.kind) + std::to_string(info.param.rate) + "to" +
             std::to_string(info.param.outputRate);
    });

}  // namespace
