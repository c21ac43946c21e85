// PlayVoice heard through SDL's disk audio driver, which writes the exact mix (float32 stereo at
// 48000 Hz) to a file. The driver is slowed to about 2.7 times real time so that playbacks last
// long enough to be watched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sets_fixture.h"
#include "sound_writer.h"

namespace {

using wavfixture::Bytes;

void Write(const std::string& path, const Bytes& bytes) {
  desktop::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A stereo tone whose first sample is not zero, so its start can be found in the output.
std::vector<std::int16_t> Tone16(std::size_t frames, double pitch) {
  std::vector<std::int16_t> s(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    s[2 * f] = static_cast<std::int16_t>(8000 * std::cos(pitch * static_cast<double>(f)));
    s[2 * f + 1] =
        static_cast<std::int16_t>(-6000 * std::cos(0.5 * pitch * static_cast<double>(f)));
  }
  return s;
}

using setsfixture::WaitForSilence;

// Where `sound` lies in `out` in full, sample for sample, at or after `from` (in floats); npos
// when it is nowhere.
std::size_t Find(const std::vector<float>& out, const audio::SoundSamples& sound,
                 std::size_t from = 0) {
  const std::size_t n = 2 * sound.frames;
  for (std::size_t at = from; at + n <= out.size(); at += 2) {
    if (std::memcmp(out.data() + at, sound.samples, n * sizeof(float)) == 0) return at;
  }
  return std::string::npos;
}

bool SilentExcept(const std::vector<float>& out, std::size_t at, std::size_t n) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if ((i < at || i >= at + n) && out[i] != 0.0f) return false;
  }
  return true;
}

class Playback : public testing::Test {
 protected:
  void SetUp() override {
    output_ = dir_.path() + "/output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // one millisecond per 128-frame buffer
    SetsPath = dir_.path() + "/sets/";
    desktop::MakeDir(dir_.path() + "/sets");
    audio::Init();
  }
  void TearDown() override {
    for (auto& slot : VoiceBank) slot.reset();
    audio::Shutdown();
  }
  std::string SetFolder(const std::string& name) {
    desktop::MakeDir(SetsPath + name);
    return SetsPath + name;
  }
  // Stops the output and gives everything it wrote.
  std::vector<float> Output() {
    audio::Shutdown();
    const std::string bytes = desktop::ReadFile(output_);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
  }

  desktop::TempDir dir_;
  std::string output_;
};

// What comes out is the voice's converted sound, sample for sample, and silence around it: a
// 48000 Hz 16-bit file and a resampled 22050 Hz 8-bit mono file.
TEST_F(Playback, PlayVoiceOutputsTheConvertedSound) {
  const std::string kit = SetFolder("Kit");
  Write(kit + "/red.wav", wavfixture::Wav16(2, 48000, Tone16(3000, 0.01)));
  std::vector<float> mono(2000);
  for (std::size_t i = 0; i < mono.size(); ++i)
    mono[i] = 0.6f * static_cast<float>(std::cos(0.02 * static_cast<double>(i)));
  Write(kit + "/orange.wav", soundwriter::WavBytes(8, 1, 22050, mono));
  LoadSet("Kit");
  ASSERT_TRUE(audio::OutputOpen());
  ASSERT_EQ(audio::OutputRate(), 48000);

  PlayVoice(VoiceId::Red);
  ASSERT_TRUE(WaitForSilence());
  PlayVoice(VoiceId::Orange);
  ASSERT_TRUE(WaitForSilence());
  PlayVoice(VoiceId::Blue);  // empty: nothing starts
  EXPECT_EQ(audio::PlaybacksInFlight(), 0u);

  const auto red = audio::Samples(VoiceBank[static_cast<int>(VoiceId::Red)]);
  const auto orange = audio::Samples(VoiceBank[static_cast<int>(VoiceId::Orange)]);
  ASSERT_EQ(red.frames, 3000u);
  EXPECT_EQ(red.samples[0], 8000 / 32768.0f);
  const std::vector<float> out = Output();
  const std::size_t redAt = Find(out, red);
  ASSERT_NE(redAt, std::string::npos);
  const std::size_t orangeAt = Find(out, orange, redAt + 2 * red.frames);
  ASSERT_NE(orangeAt, std::string::npos);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool inRed = i >= redAt && i < redAt + 2 * red.frames;
    const bool inOrange = i >= orangeAt && i < orangeAt + 2 * orange.frames;
    if (!inRed && !inOrange) {
      ASSERT_EQ(out[i], 0.0f) << i;
    }
  }
}

// Two hits in quick succession: both sound, the second over the first.
TEST_F(Playback, OverlappingHitsAddUp) {
  const std::string kit = SetFolder("Kit");
  Write(kit + "/bass.wav", wavfixture::Wav16(2, 48000, Tone16(24000, 0.003)));  // half a second
  LoadSet("Kit");
  const std::uint64_t before = audio::FramesMixed();
  PlayVoice(VoiceId::Bass);
  // The second hit once the output has mixed two buffers more: the first is under way.
  ASSERT_TRUE(desktop::WaitFor([&] { return audio::FramesMixed() > before + 256; }, 10000));
  PlayVoice(VoiceId::Bass);
  ASSERT_TRUE(WaitForSilence());
  const auto bass = audio::Samples(VoiceBank[static_cast<int>(VoiceId::Bass)]);
  const std::vector<float> out = Output();

  // The first hit starts at the first sound; what is left after taking it away is the second.
  std::size_t first = 0;
  while (first < out.size() && out[first] == 0.0f) ++first;
  ASSERT_LT(first, out.size());
  std::vector<float> rest = out;
  for (std::size_t i = 0; i < 2 * bass.frames; ++i) rest[first + i] -= bass.samples[i];
  std::size_t second = first;
  while (second < rest.size() && std::fabs(rest[second]) < 1e-6f) ++second;
  ASSERT_LT(second, rest.size());
  // It began while the first still sounded (in the same buffer, should the output thread have
  // been held up for the whole gap).
  EXPECT_GE(second, first);
  EXPECT_LT(second, first + 2 * bass.frames);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const float expected =
        i >= second && i < second + 2 * bass.frames ? bass.samples[i - second] : 0.0f;
    ASSERT_NEAR(rest[i], expected, 1e-6f) << i;
  }
}

// A set replaced while one of its voices sounds: the voice plays to its end, its sound lives
// until then, and is freed once the playback is over.
TEST_F(Playback, VoiceOfAReplacedSetPlaysToItsEndAndIsThenFreed) {
  const std::string a = SetFolder("A");
  Write(a + "/orange.wav",
        wavfixture::Wav16(2, 48000, Tone16(72000, 0.001)));  // a long cymbal, 1.5 s
  setsfixture::MakeSet(SetFolder("B"), 1);
  LoadSet("A");
  const std::size_t base = audio::LiveSounds() - 1;
  std::weak_ptr<const audio::Sound> cymbal = VoiceBank[static_cast<int>(VoiceId::Orange)];
  std::vector<float> expected(audio::Samples(cymbal.lock()).samples,
                              audio::Samples(cymbal.lock()).samples + 2 * 72000);

  PlayVoice(VoiceId::Orange);
  LoadSet("B");
  EXPECT_EQ(setsfixture::BankLevels(), setsfixture::ExpectedLevels(1));
  EXPECT_FALSE(cymbal.expired());  // still sounding
  EXPECT_EQ(audio::LiveSounds(), base + 6 + 1);

  ASSERT_TRUE(WaitForSilence());
  EXPECT_TRUE(cymbal.expired());
  EXPECT_EQ(audio::LiveSounds(), base + 6);

  const std::vector<float> out = Output();
  const std::size_t at = Find(out, audio::SoundSamples{expected.data(), 72000});
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(SilentExcept(out, at, expected.size()));
}

// Choosing a set again while one of its long voices still sounds: the sounding voice is taken
// again instead of a second copy being decoded; the set's voices that had ended are loaded anew.
TEST_F(Playback, SetChosenAgainWhileItsVoiceSoundsReusesTheSound) {
  const std::string a = SetFolder("A");
  Write(a + "/orange.wav", wavfixture::Wav16(2, 48000, Tone16(72000, 0.001)));  // 1.5 s
  Write(a + "/red.wav", wavfixture::Wav16(2, 48000, Tone16(100, 0.01)));
  setsfixture::MakeSet(SetFolder("B"), 1);
  LoadSet("A");
  const std::size_t base = audio::LiveSounds() - 2;
  std::weak_ptr<const audio::Sound> cymbal = VoiceBank[static_cast<int>(VoiceId::Orange)];

  PlayVoice(VoiceId::Orange);
  LoadSet("B");
  LoadSet("A");
  ASSERT_FALSE(cymbal.expired()) << "the cymbal stopped sounding too soon for this test";
  EXPECT_EQ(VoiceBank[static_cast<int>(VoiceId::Orange)], cymbal.lock());
  EXPECT_EQ(audio::LiveSounds(), base + 2) << "a second copy of the sounding voice";
  EXPECT_TRUE(VoiceBank[static_cast<int>(VoiceId::Red)]);
}

}  // namespace
