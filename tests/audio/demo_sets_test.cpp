// The demo sets made at build time: two kits of six drum voices that all load, in every file
// format the program reads, and the same bytes at every build.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "audio/audio.h"
#include "audio/decode.h"
#include "audio/limiter.h"
#include "demo_kits.h"
#include "desktop.h"
#include "voices/voice_files.h"

namespace {

std::string SetsDir() { return desktop::BuildBinDir() + "/sets"; }

TEST(DemoSets, EveryVoiceLoadsAndSounds) {
  for (const char* kit : kDemoKitNames) {
    for (const char* voice : kVoiceFileNames) {
      const std::string path = SetsDir() + "/" + kit + "/" + voice;
      const audio::SoundHandle soundSound = audio::LoadSound(path);
      const auto sound = audio::Samples(soundSound);
      ASSERT_GT(sound.frames, 4800u) << path;  // at least a tenth of a second
      float peak = 0;
      for (std::size_t i = 0; i < 2 * sound.frames; ++i)
        peak = std::max(peak, std::fabs(sound.samples[i]));
      EXPECT_GT(peak, 0.15f) << path;  // low enough for all six pads at once, still heard
      EXPECT_LE(peak, 1.0f) << path;
    }
  }
}

// All six pads struck at once: the six sounds, started together as one pad scan starts them,
// add up to no more than the limiter's threshold, so the mix plays them untouched.
TEST(DemoSets, AllSixPadsAtOnceStayUnderTheLimiter) {
  const float threshold = static_cast<float>(std::pow(10.0, audio::kDrumLimiter.thresholdDb / 20));
  for (const char* kit : kDemoKitNames) {
    std::vector<float> mix;
    for (const char* voice : kVoiceFileNames) {
      const audio::SoundHandle sound = audio::LoadSound(SetsDir() + "/" + kit + "/" + voice);
      const auto samples = audio::Samples(sound);
      ASSERT_GT(samples.frames, 0u) << kit << "/" << voice;
      if (mix.size() < 2 * samples.frames) mix.resize(2 * samples.frames, 0.0f);
      for (std::size_t i = 0; i < 2 * samples.frames; ++i) mix[i] += samples.samples[i];
    }
    float peak = 0;
    for (const float s : mix) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, threshold) << kit << ": the six pads together peak at " << peak;
  }
}

TEST(DemoSets, UseEveryKindOfVoiceFile) {
  std::set<std::string> kinds;
  for (const char* kit : kDemoKitNames) {
    for (const char* voice : kVoiceFileNames) {
      const std::string bytes = desktop::ReadFile(SetsDir() + "/" + kit + "/" + voice);
      if (bytes.compare(0, 4, "OggS") == 0) {
        kinds.insert("vorbis");
        continue;
      }
      ASSERT_GE(bytes.size(), 44u);
      const auto channels = static_cast<unsigned char>(bytes[22]);
      const auto bits = static_cast<unsigned char>(bytes[34]);
      kinds.insert(std::to_string(bits) + (channels == 1 ? " mono" : " stereo"));
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"8 mono", "8 stereo", "16 mono", "16 stereo", "vorbis"}));
}

TEST(DemoSets, GeneratorGivesTheSameBytesEveryTime) {
  desktop::TempDir dir;
  const std::string command =
      std::string("'") + BTRX_DEMO_SETS_GENERATOR + "' '" + dir.path() + "/sets'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* kit : kDemoKitNames) {
    for (const char* voice : kVoiceFileNames) {
      const std::string name = std::string(kit) + "/" + voice;
      EXPECT_EQ(desktop::ReadFile(dir.path() + "/sets/" + name),
                desktop::ReadFile(SetsDir() + "/" + name))
          << name;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
