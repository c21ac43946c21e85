// A kit recorded at full level, struck on the virtual kit and heard in SDL's disk output: strikes
// that pile up past full scale are turned down under it, never clipped, a voice heard alone
// keeps its own level, and a steady tone over the limit is heard as itself, only quieter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "script_run.h"
#include "sound_writer.h"
#include "voices/voice_files.h"

namespace {

constexpr int kRate = 48000;  // the disk driver's rate, so the voices play unconverted

// A kick: a falling sine, full scale at its loudest.
std::vector<float> Kick() {
  std::vector<float> s(kRate / 2);
  double phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * std::numbers::pi * (45 + 120 * std::exp(-t / 0.03)) / kRate;
    s[i] = static_cast<float>(std::sin(phase + std::numbers::pi / 2) * std::exp(-t / 0.12));
  }
  return s;
}

// A crash: decaying noise, full scale at its loudest.
std::vector<float> Crash() {
  std::vector<float> s(kRate);
  std::uint32_t noise = 12345;
  float most = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<double>(noise >> 8) / (1 << 23) - 1;
    s[i] = static_cast<float>(white * std::exp(-static_cast<double>(i) / kRate / 0.3));
    most = std::max(most, std::fabs(s[i]));
  }
  for (float& v : s) v /= most;
  return s;
}

struct LoudCase {
  const char* name;
  const char* strike;  // step lines
  bool pileUp;         // the voices sum past full scale
};
void PrintTo(const LoudCase& c, std::ostream* os) { *os << c.name; }
class FullLevelKit : public testing::TestWithParam<LoudCase> {};

// The first frame of the stereo samples that is not silence, or nothing.
std::optional<std::size_t> Onset(const std::vector<float>& stereo) {
  for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
    if (stereo[2 * i] != 0.0f) return i;
  }
  return std::nullopt;
}

// Waits until `frames` frames from the onset have been recorded: false when they never are.
bool WaitHeardFor(endtoend::DiskKit& player, int frames) {
  return player.WaitHeard([frames](const std::string& raw) {
    const std::vector<float> stereo = endtoend::Samples(raw);
    const auto onset = Onset(stereo);
    return onset && stereo.size() / 2 >= *onset + static_cast<std::size_t>(frames);
  });
}

TEST_P(FullLevelKit, IsHeardUnderFullScale) {
  desktop::TempDir dir, out;
  const std::string kit = dir.path() + "/sets/Loud";
  desktop::MakeDir(dir.path() + "/sets");
  desktop::MakeDir(kit);
  soundwriter::WriteFile(kit + "/" + VoiceFileName(VoiceId::Bass),
                         soundwriter::WavBytes(16, 1, kRate, Kick()));
  soundwriter::WriteFile(kit + "/" + VoiceFileName(VoiceId::Orange),
                         soundwriter::WavBytes(16, 1, kRate, Crash()));
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  endtoend::DiskKit player(exe, {"Kit"}, out.path());
  ASSERT_TRUE(player.Send(GetParam().strike)) << player.Stderr();
  // The window is closed once the voices have sounded to their ends (the crash, the longer, lasts
  // a second).
  EXPECT_TRUE(WaitHeardFor(player, kRate * 11 / 10)) << "the strike was not heard to its end";
  const auto run = player.Close();
  ASSERT_TRUE(run.status) << "still running; standard error: " << run.stderrText;
  EXPECT_EQ(*run.status, 0) << run.stderrText;

  const std::vector<float> stereo = endtoend::Samples(run.audio);
  float peak = 0;
  std::size_t atFullScale = 0;
  for (float v : stereo) {
    peak = std::max(peak, std::fabs(v));
    if (std::fabs(v) >= 1.0f) ++atFullScale;
  }
  EXPECT_EQ(atFullScale, 0u) << "samples at full scale";
  // Heard at its level: within half a decibel of the voices' own full scale.
  EXPECT_GE(20 * std::log10(peak), -0.5) << "output peak, dBFS";
  if (GetParam().pileUp) {
    // Both voices sounded: the crash's noise is there once the kick (half a second) has ended.
    const auto onset = Onset(stereo);
    ASSERT_TRUE(onset);
    const std::size_t from = 2 * (*onset + kRate * 6 / 10), to = 2 * (*onset + kRate);
    float tail = 0;
    for (std::size_t i = from; i < std::min(stereo.size(), to); ++i) {
      tail = std::max(tail, std::fabs(stereo[i]));
    }
    EXPECT_GT(tail, 0.0f) << "the crash was not heard";
  }
}

// Kick and crash go down in one line each, scanned one after the other within moments.
INSTANTIATE_TEST_SUITE_P(
    Limiter, FullLevelKit,
    testing::Values(LoudCase{"KickAlone", "hit 4", false},
                    LoudCase{"KickAndCrashTogether", "down 4\ndown 5\nup 4\nup 5", true}),
    [](const testing::TestParamInfo<LoudCase>& info) { return std::string(info.param.name); });

// A voice that is a steady sine near full scale, over the limiter's threshold, struck alone: the
// limiter takes one gain for it once its first crest has set it, so what comes out is that
// sine and nothing more. Were the gain to let go between crests and fall again at the next, its
// ripple would be left over after the best-fitting sine is taken out, at a low drum's pitches.
// The voice is recorded at 44.1 kHz, so that the player converts it and its crests at the
// output's rate differ by a hair from one to the next, as real voices' do.
class SteadyToneVoice : public testing::TestWithParam<double> {};

TEST_P(SteadyToneVoice, IsHeardAsTheSineAlone) {
  const double hz = GetParam();
  constexpr int kVoiceRate = 44100;
  std::vector<float> tone(2 * kVoiceRate);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const double t = static_cast<double>(i) / kVoiceRate;
    tone[i] = static_cast<float>(0.99 * std::sin(2 * std::numbers::pi * hz * t));
  }
  desktop::TempDir dir, out;
  const std::string kit = dir.path() + "/sets/Tone";
  desktop::MakeDir(dir.path() + "/sets");
  desktop::MakeDir(kit);
  soundwriter::WriteFile(kit + "/" + VoiceFileName(VoiceId::Bass),
                         soundwriter::WavBytes(16, 1, kVoiceRate, tone));
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  endtoend::DiskKit player(exe, {"Kit"}, out.path());
  ASSERT_TRUE(player.Send("hit 4")) << player.Stderr();
  // The window is closed once the part of the tone looked at below has been recorded.
  EXPECT_TRUE(WaitHeardFor(player, kRate * 9 / 10)) << "the tone was not heard long enough";
  const auto run = player.Close();
  ASSERT_TRUE(run.status) << "still running; standard error: " << run.stderrText;
  EXPECT_EQ(*run.status, 0) << run.stderrText;

  const std::vector<float> stereo = endtoend::Samples(run.audio);
  std::size_t onset = 0;
  while (2 * onset < stereo.size() && stereo[2 * onset] == 0.0f) ++onset;
  // From 100 ms after the onset, when the first crest has set the gain, for 800 ms.
  const std::size_t from = onset + kRate / 10, to = from + 8 * kRate / 10;
  ASSERT_LE(2 * to, stereo.size()) << "the tone was not heard long enough";
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, yy = 0;
  const auto angle = [&](std::size_t f) {
    return 2 * std::numbers::pi * hz * static_cast<double>(f) / kRate;
  };
  for (std::size_t f = from; f < to; ++f) {
    const double y = stereo[2 * f], sn = std::sin(angle(f)), cs = std::cos(angle(f));
    ss += sn * sn, cc += cs * cs, sc += sn * cs, ys += y * sn, yc += y * cs, yy += y * y;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double left = 0;
  for (std::size_t f = from; f < to; ++f) {
    const double e = stereo[2 * f] - (a * std::sin(angle(f)) + b * std::cos(angle(f)));
    left += e * e;
  }
  EXPECT_LE(10 * std::log10(left / yy), -70) << "dB left after the best-fitting sine";
  EXPECT_LT(std::sqrt(a * a + b * b), 0.99) << "the tone is turned down";
}

INSTANTIATE_TEST_SUITE_P(Limiter, SteadyToneVoice, testing::Values(33.0, 55.0, 110.0));

}  // namespace
