// The mixer driven directly, as the audio thread drives it.
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace {

// A stereo sound whose frame f is (base + f, -(base + f)) * step.
std::vector<float> Ramp(std::size_t frames, float step, float base = 1) {
  std::vector<float> s(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    s[2 * f] = (base + static_cast<float>(f)) * step;
    s[2 * f + 1] = -(base + static_cast<float>(f)) * step;
  }
  return s;
}

std::vector<float> MixFrames(audio::Mixer& mixer, int frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(frames), 123.0f);  // stale content must go
  mixer.Mix(out.data(), frames);
  return out;
}

std::vector<std::uint32_t> Finished(audio::Mixer& mixer) {
  std::vector<std::uint32_t> ids;
  std::uint32_t id;
  while (mixer.NextFinished(&id)) ids.push_back(id);
  return ids;
}

TEST(Mixer, SilenceWithoutPlaybacks) {
  audio::Mixer mixer;
  EXPECT_EQ(MixFrames(mixer, 64), std::vector<float>(128, 0.0f));
}

// A playback runs across mix calls, cut where each call ends, and is reported once, at its end.
TEST(Mixer, PlaybackRunsAcrossCallsToItsEnd) {
  audio::Mixer mixer;
  const auto sound = Ramp(10, 0.01f);
  mixer.Start(sound.data(), 10, 7);
  const auto first = MixFrames(mixer, 4);
  EXPECT_EQ(first, std::vector<float>(sound.begin(), sound.begin() + 8));
  EXPECT_TRUE(Finished(mixer).empty());
  EXPECT_EQ(mixer.InFlight(), 1u);

  const auto second = MixFrames(mixer, 4);
  EXPECT_EQ(second, std::vector<float>(sound.begin() + 8, sound.begin() + 16));
  const auto third = MixFrames(mixer, 4);
  std::vector<float> tail(sound.begin() + 16, sound.end());
  tail.resize(8, 0.0f);
  EXPECT_EQ(third, tail);
  EXPECT_EQ(Finished(mixer), std::vector<std::uint32_t>{7});
  EXPECT_EQ(mixer.InFlight(), 0u);
  EXPECT_EQ(MixFrames(mixer, 4), std::vector<float>(8, 0.0f));
  EXPECT_TRUE(Finished(mixer).empty());
}

// Playbacks started at different times add up sample by sample where they overlap.
TEST(Mixer, OverlappingPlaybacksSum) {
  audio::Mixer mixer;
  const auto a = Ramp(12, 0.01f);
  const auto b = Ramp(6, 0.001f, 100);
  mixer.Start(a.data(), 12, 1);
  auto out = MixFrames(mixer, 4);
  mixer.Start(b.data(), 6, 2);
  mixer.Start(b.data(), 6, 3);  // the same sound twice at once
  const auto more = MixFrames(mixer, 8);
  out.insert(out.end(), more.begin(), more.end());
  for (std::size_t i = 0; i < 24; ++i) {
    float expected = a[i];
    if (i >= 8 && i < 20) expected = a[i] + b[i - 8] + b[i - 8];
    EXPECT_FLOAT_EQ(out[i], expected) << i;
  }
  auto ids = Finished(mixer);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
}

// A sum past full scale is turned down, never wrapped round to the other sign.
TEST(Mixer, SumPastFullScaleKeepsItsSign) {
  audio::Mixer mixer;
  const std::vector<float> loud = {0.75f, -0.75f, 0.5f, -0.5f, 0.25f, 0.25f};
  for (std::uint32_t id = 0; id < 3; ++id) mixer.Start(loud.data(), 3, id);
  const auto out = MixFrames(mixer, 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_GT(out[i] * loud[i], 0.0f) << i;
    EXPECT_LT(std::fabs(out[i]), 1.0f) << i;
  }
}

TEST(Mixer, EmptyPlaybackFinishesAtTheNextMix) {
  audio::Mixer mixer;
  const float none[2] = {0, 0};
  mixer.Start(none, 0, 5);
  EXPECT_EQ(MixFrames(mixer, 2), std::vector<float>(4, 0.0f));
  EXPECT_EQ(Finished(mixer), std::vector<std::uint32_t>{5});
}

// Far more playbacks than the mixer was made for are all taken, grown into on the program's
// side, and all heard at once.
TEST(Mixer, TakesTenThousandPlaybacksFromATinyStart) {
  audio::Mixer mixer(2);
  const std::vector<float> tick = {1.0f / 16384, -1.0f / 16384, 1.0f / 16384, 0.0f};
  constexpr std::uint32_t kCount = 12000;
  for (std::uint32_t id = 0; id < kCount; ++id) {
    mixer.Start(tick.data(), 2, id);
    if (id == kCount / 2) {
      // Half of them reach the audio side before the rest are started.
      const auto out = MixFrames(mixer, 1);
      EXPECT_FLOAT_EQ(out[0], static_cast<float>(id + 1) / 16384);
    }
  }
  EXPECT_GE(mixer.Capacity(), kCount);
  EXPECT_EQ(mixer.InFlight(), kCount);
  // The first half is on its second frame, the second half on its first.
  constexpr float kFirstHalf = kCount / 2 + 1, kSecondHalf = kCount - kFirstHalf;
  const auto out = MixFrames(mixer, 2);
  EXPECT_EQ(out, (std::vector<float>{(kFirstHalf + kSecondHalf) / 16384, -kSecondHalf / 16384,
                                     kSecondHalf / 16384, 0.0f}));
  const auto ids = Finished(mixer);
  EXPECT_EQ(std::set<std::uint32_t>(ids.begin(), ids.end()).size(), kCount);
  EXPECT_EQ(mixer.InFlight(), 0u);
}

// The two sides on their own threads, as with a real output: the program's thread starts and
// collects while the audio thread mixes. Every playback is reported finished exactly once and
// its samples are all mixed.
TEST(Mixer, ProgramAndAudioThreadsTogether) {
  audio::Mixer mixer(4);
  const std::vector<float> unit(2 * 3, 1.0f / (1 << 20));  // three frames
  constexpr std::uint32_t kCount = 50000;
  std::atomic<bool> stop{false};
  double mixedTotal = 0;
  std::thread audioThread([&] {
    std::vector<float> out(2 * 16);
    while (!stop.load()) {
      mixer.Mix(out.data(), 16);
      for (std::size_t i = 0; i < out.size(); i += 2) mixedTotal += out[i];
    }
    mixer.Mix(out.data(), 16);  // whatever was still queued
    for (std::size_t i = 0; i < out.size(); i += 2) mixedTotal += out[i];
  });
  std::vector<int> seen(kCount, 0);
  std::uint32_t id;
  for (std::uint32_t started = 0; started < kCount; ++started) {
    mixer.Start(unit.data(), 3, started);
    while (mixer.NextFinished(&id)) ++seen[id];
  }
  while (mixer.InFlight() > 0) {
    while (mixer.NextFinished(&id)) ++seen[id];
    std::this_thread::yield();
  }
  stop = true;
  audioThread.join();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(kCount));
  // Every sum here is an exact multiple of 2^-20, so no playback's frame was lost or doubled.
  EXPECT_EQ(mixedTotal, kCount * 3.0 / (1 << 20));
}

}  // namespace
