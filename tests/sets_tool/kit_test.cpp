// A set made by btrx-drums-sets from files the player refuses (24-bit, float, extensible, AIFF,
// FLAC, six channels) plays through the virtual kit: every pad's tone is heard, in the order the
// pads were struck, in the player's mixed output (SDL's disk audio driver).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "desktop.h"
#include "step_kit.h"
#include "tone.h"
#include "fixtures.h"

namespace {

using namespace setsfixtures;

// Runs sox with these arguments (no shell in between); fails the test when sox fails.
void Sox(const std::vector<std::string>& args) {
  static const std::string sox = desktop::Shell("command -v sox");
  ASSERT_FALSE(sox.empty()) << "sox is not installed";
  desktop::TempDir out;
  desktop::Child child = desktop::Start(sox, args, out.path(), out.path());
  const auto status = desktop::WaitExit(child, 30000);
  if (!status) desktop::Kill(child);
  ASSERT_TRUE(status) << "sox did not end";
  ASSERT_EQ(*status, 0) << child.Stderr();
}

constexpr int kOutputRate = 48000;  // the disk driver's: float32 stereo frames
constexpr int kWindow = 480;        // 10 ms; the tones sit on whole multiples of 100 Hz
constexpr double kPresent = 0.1;    // a tone sounds above a third of its amplitude
constexpr double kToneDbfs = -10.5;  // about 0.3

struct Pad {
  const char* name;
  double hz;
};
// In the order of the controller's buttons 0 to 5.
constexpr Pad kByButton[] = {{"blue", 700},  {"green", 900}, {"red", 500},
                             {"yellow", 1100}, {"bass", 1700}, {"orange", 1300}};

// The amplitude of the tone `hz` in the Hann-windowed frames [from, from + kWindow).
double WindowAmplitude(const std::vector<float>& left, std::size_t from, double hz) {
  return tone::Amplitude(left, from, hz, kOutputRate, kWindow);
}

// The pads whose tones start in the output, in time order.
std::vector<std::string> Heard(const std::string& floatStereo) {
  std::vector<float> left(floatStereo.size() / 8);
  for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], &floatStereo[i * 8], 4);
  std::vector<std::pair<std::size_t, std::string>> onsets;
  for (const Pad& pad : kByButton) {
    bool was = false;
    for (std::size_t w = 0; (w + 1) * kWindow <= left.size(); ++w) {
      const bool is = WindowAmplitude(left, w * kWindow, pad.hz) > kPresent;
      if (is && !was) onsets.emplace_back(w, pad.name);
      was = is;
    }
  }
  std::stable_sort(onsets.begin(), onsets.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& o : onsets) names.push_back(o.second);
  return names;
}

TEST(MadeSet, PlaysThroughTheVirtualKit) {
  desktop::TempDir installed, in, out;
  // As installed: the player, the virtual kit and the sets tool side by side, with a sets folder.
  const std::string kit = desktop::CopyExecutable("btrx-drums-virtual", installed.path());
  const std::string tool = desktop::CopyExecutable("btrx-drums-sets", installed.path());
  desktop::MakeDir(installed.path() + "/sets");

  // Tones with 5 ms fades, so that their starts and ends do not spread into their neighbours'
  // pitches, after `silenceMs` of silence.
  const auto tone = [](double hz, int rate, int channels, int silenceMs = 0) {
    std::vector<double> frames = Tone(hz, rate, channels, 100, kToneDbfs);
    const std::size_t n = frames.size() / channels, fade = std::size_t(rate) / 200;
    for (std::size_t f = 0; f < n; ++f) {
      const double gain = std::min({1.0, double(f) / fade, double(n - 1 - f) / fade});
      for (int c = 0; c < channels; ++c) frames[f * channels + c] *= gain;
    }
    frames.insert(frames.begin(), std::size_t(rate) * silenceMs / 1000 * channels, 0.0);
    return frames;
  };
  const std::string i = in.path() + "/";
  WriteWithLibsndfile(i + "tom-hi.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1,
                      tone(700, 48000, 1, 30));
  WriteWithLibsndfile(i + "tom-low.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
                      tone(900, 44100, 2));
  WriteWithLibsndfile(i + "snare.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2,
                      tone(500, 44100, 2));
  Sox({"-n", "-r", "22050", "-b", "16", "-c", "1", i + "hihat.aiff", "synth", "0.1", "sine",
       "1100", "gain", std::to_string(kToneDbfs), "fade", "q", "0.005", "0.1", "0.005"});
  WriteWithLibsndfile(i + "kick.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1,
                      tone(1700, 48000, 1));
  // Six equal channels at -20 dBFS come to about the others' level once folded to stereo.
  Sox({"-n", "-r", "48000", "-b", "16", "-c", "6", i + "crash.wav", "synth", "0.1", "sine",
       "1300", "gain", "-20", "fade", "q", "0.005", "0.1", "0.005"});

  // Into the sets folder beside the tool, where the player finds it.
  const ToolRun made = SetsTool({"make", "Made Kit", "--blue", i + "tom-hi.wav", "--green",
                                 i + "tom-low.wav", "--red", i + "snare.wav", "--yellow",
                                 i + "hihat.aiff", "--bass", i + "kick.flac", "--orange",
                                 i + "crash.wav"},
                                out.path(), tool);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  ASSERT_EQ(LinesStartingWith(made.out, "Made Kit: 6 of 6 pads play").size(), 1u) << made.out;

  // Each pad struck once the one before has been heard, so the order heard is the order struck.
  const std::string audio = out.path() + "/audio.raw";
  desktop::StepKit player;
  player.Start(kit, {"--controller", "Kit"}, out.path(), out.path(),
               {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio}});
  desktop::Child& child = player.child;
  for (std::size_t button = 0; button < 6; ++button) {
    ASSERT_TRUE(player.Send("hit " + std::to_string(button))) << child.Stderr();
    const bool heard = desktop::WaitFor(
        [&] { return Heard(desktop::ReadFile(audio)).size() > button; }, 20000);
    ASSERT_TRUE(heard) << kByButton[button].name << " not heard; "
                       << testing::PrintToString(Heard(desktop::ReadFile(audio)));
  }
  player.Send("close");
  const auto status = desktop::WaitExit(child, 20000);
  ASSERT_TRUE(status) << "still running; standard error: " << child.Stderr();
  EXPECT_EQ(*status, 0) << child.Stderr();
  EXPECT_EQ(child.Stdout(), installed.path() + "/sets/Made Kit/red.wav\r\n");
  EXPECT_EQ(Heard(desktop::ReadFile(audio)),
            (std::vector<std::string>{"blue", "green", "red", "yellow", "bass", "orange"}));
}

}  // namespace
