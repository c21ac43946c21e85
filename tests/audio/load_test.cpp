// Loading sounds from files through the audio facility, in a process without an audio device:
// sounds load, converted to 48000 Hz stereo float, and playbacks are silent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/decode.h"
#include "desktop.h"
#include "sound_writer.h"
#include "wav_fixture.h"

namespace {

using wavfixture::Bytes;

void Write(const std::string& path, const Bytes& bytes) {
  desktop::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<float> Sine(int channels, int rate, double seconds) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> s(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<float>(
        0.5 * std::sin(0.05 * static_cast<double>(i / static_cast<std::size_t>(channels))));
  }
  return s;
}

// Standard error of this process while `run` runs.
template <typename F>
std::string StderrOf(F run) {
  std::fflush(stderr);
  std::string pathText = std::filesystem::temp_directory_path() / "btrx-stderr-XXXXXX";
  char* path = pathText.data();
  const int fd = mkstemp(path);
  const int saved = dup(2);
  dup2(fd, 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  const std::string text = desktop::ReadFile(path);
  unlink(path);
  return text;
}

class Loading : public testing::Test {
 protected:
  desktop::TempDir dir;
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
};

TEST_F(Loading, NoDeviceMeansSilentPlaybacksAndNoMessage) {
  Write(Path("red.wav"), wavfixture::Wav16(2, 44100, {100, -100, 200, -200}));
  const std::string messages = StderrOf([&] {
    audio::Init();
    const audio::SoundHandle sound = audio::LoadSound(Path("red.wav"));
    ASSERT_TRUE(sound);
    audio::PlaySound(sound);
    audio::PlaySound(sound);
    audio::CollectFinished();
  });
  EXPECT_EQ(messages, "");
  EXPECT_FALSE(audio::OutputOpen());
  EXPECT_EQ(audio::OutputRate(), 48000);
  EXPECT_EQ(audio::PlaybacksInFlight(), 0u);
}

// Drivers named by the user that find no device fail as quietly as the default does.
TEST_F(Loading, NamedDriverWithoutADeviceSaysNothing) {
  Write(Path("red.wav"), wavfixture::Wav16(2, 44100, {100, -100, 200, -200}));
  for (const char* driver : {"sndio", "alsa"}) {
    audio::Shutdown();
    setenv("SDL_AUDIODRIVER", driver, 1);
    const std::string messages = StderrOf([&] {
      audio::Init();
      ASSERT_TRUE(audio::LoadSound(Path("red.wav")));
    });
    EXPECT_EQ(messages, "") << driver;
  }
  audio::Shutdown();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
}

// At the output's own rate nothing is resampled: the converted samples are the file's, scaled.
TEST_F(Loading, SamplesAtTheOutputRateConvertExactly) {
  const std::vector<std::int16_t> stereo = {0, 1, -1, 32767, -32768, 16384, 1000, -1000};
  Write(Path("stereo.wav"), wavfixture::Wav16(2, 48000, stereo));
  Write(Path("mono.wav"), wavfixture::Wav16(1, 48000, {16384, -8192, 3}));
  Write(Path("mono8.wav"),
        wavfixture::Riff({wavfixture::Fmt(1, 1, 48000, 8), wavfixture::Data({0, 128, 192})}));

  const audio::SoundHandle sSound = audio::LoadSound(Path("stereo.wav"));
  const auto s = audio::Samples(sSound);
  ASSERT_EQ(s.frames, 4u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(s.samples[i], stereo[i] / 32768.0f) << i;

  const audio::SoundHandle mSound = audio::LoadSound(Path("mono.wav"));
  const auto m = audio::Samples(mSound);
  ASSERT_EQ(m.frames, 3u);
  const float mono[] = {0.5f, -0.25f, 3 / 32768.0f};
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(m.samples[2 * f], mono[f]) << f;
    EXPECT_EQ(m.samples[2 * f + 1], mono[f]) << f;
  }

  const audio::SoundHandle m8Sound = audio::LoadSound(Path("mono8.wav"));
  const auto m8 = audio::Samples(m8Sound);
  ASSERT_EQ(m8.frames, 3u);
  const float mono8[] = {-1.0f, 0.0f, 0.5f};
  for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(m8.samples[2 * f + 1], mono8[f]) << f;
}

// Other rates are resampled to the output's rate once, at load: the length scales with the rate
// and the tone keeps its level from the first frame to the last.
TEST_F(Loading, OtherRatesAreResampledAtLoad) {
  struct RateCase {
    int rate, channels, bits;
  };
  for (const RateCase c : {RateCase{44100, 1, 16}, RateCase{22050, 2, 16}, RateCase{8000, 1, 8},
                           RateCase{96000, 2, 16}, RateCase{11111, 2, 8}}) {
    const auto original = Sine(c.channels, c.rate, 0.5);
    const std::size_t frames = original.size() / static_cast<std::size_t>(c.channels);
    Write(Path("voice.wav"), soundwriter::WavBytes(c.bits, c.channels, c.rate, original));
    const audio::SoundHandle handle = audio::LoadSound(Path("voice.wav"));
    const auto sound = audio::Samples(handle);
    EXPECT_EQ(sound.frames, static_cast<std::size_t>(std::llround(
                                static_cast<double>(frames) * 48000 / c.rate)))
        << c.rate;
    // Peaks of the first, middle and last 1000 frames, the last before the final 10 ms: the tone
    // stops dead there, and a band-limited stop rings a little above the tone's level.
    for (const std::size_t start :
         {std::size_t{0}, sound.frames / 2, sound.frames - 1000 - 480}) {
      float peak = 0;
      for (std::size_t i = 2 * start; i < 2 * (start + 1000); ++i)
        peak = std::max(peak, std::fabs(sound.samples[i]));
      EXPECT_NEAR(peak, 0.5f, 0.05f) << c.rate << " from frame " << start;
    }
  }
}

TEST_F(Loading, OggVorbisUnderAWavNameLoads) {
  for (const int channels : {1, 2}) {
    Write(Path("red.wav"), soundwriter::VorbisBytes(channels, 44100, Sine(channels, 44100, 0.5)));
    const audio::SoundHandle soundSound = audio::LoadSound(Path("red.wav"));
    const auto sound = audio::Samples(soundSound);
    EXPECT_EQ(sound.frames, 24000u) << channels;
    if (channels == 1 && sound.frames > 0) {
      for (std::size_t f = 0; f < sound.frames; f += 1000) {
        EXPECT_EQ(sound.samples[2 * f], sound.samples[2 * f + 1]) << f;  // mono on both sides
      }
    }
  }
}

TEST_F(Loading, RefusedFilesGiveNoSound) {
  auto ogg = soundwriter::VorbisBytes(2, 44100, Sine(2, 44100, 0.2));
  for (std::size_t i = 28; i < 58; ++i) ogg[i] ^= 0x33;
  Write(Path("damaged.wav"), ogg);
  Write(Path("float.wav"),
        wavfixture::Riff({wavfixture::Fmt(3, 2, 44100, 32), wavfixture::Data(Bytes(32))}));
  Write(Path("text.wav"), Bytes{'h', 'e', 'l', 'l', 'o'});
  Write(Path("empty.wav"), Bytes{});
  desktop::MakeDir(Path("folder.wav"));
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);  // opening it for reading must not wait
  for (const std::string name : {"damaged.wav", "float.wav", "text.wav", "empty.wav", "missing.wav",
                                 "folder.wav", "fifo.wav"}) {
    EXPECT_FALSE(audio::LoadSound(Path(name))) << name;
  }
  EXPECT_FALSE(audio::LoadSound("/dev/zero"));
  EXPECT_FALSE(audio::LoadSound(""));
}

// Matching is the file system's own: on Linux another case is another file.
TEST_F(Loading, NamesAreMatchedExactly) {
  Write(Path("Red.WAV"), wavfixture::Wav16(1, 48000, {1, 2}));
  EXPECT_FALSE(audio::LoadSound(Path("red.wav")));
  EXPECT_TRUE(audio::LoadSound(Path("Red.WAV")));
}

TEST_F(Loading, LiveSoundsCountsEverySoundHeld) {
  Write(Path("a.wav"), wavfixture::Wav16(1, 48000, {1, 2}));
  Write(Path("b.wav"), wavfixture::Wav16(1, 48000, {1, 2}));
  const std::size_t before = audio::LiveSounds();
  audio::SoundHandle a = audio::LoadSound(Path("a.wav"));
  audio::SoundHandle b = audio::LoadSound(Path("b.wav"));  // the same bytes in two files: two sounds
  audio::SoundHandle copy = a;
  EXPECT_EQ(audio::LiveSounds(), before + 2);
  a.reset();
  EXPECT_EQ(audio::LiveSounds(), before + 2);
  copy.reset();
  EXPECT_EQ(audio::LiveSounds(), before + 1);
  b.reset();
  EXPECT_EQ(audio::LiveSounds(), before);
}

struct Change {
  const char* name;
  bool reused;
  void (*apply)(const std::string& path);
};

void SetModified(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A sound still alive is given again for the same unchanged file, without decoding it; a file
// changed in a way its identity shows (device, inode, size, modification time) is decoded anew.
TEST_F(Loading, AliveSoundOfAnUnchangedFileIsReused) {
  const Change changes[] = {
      {"Unchanged", true, [](const std::string&) {}},
      {"SameSizeNewContentAndTime", false,
       [](const std::string& path) {
         Write(path, wavfixture::Wav16(1, 48000, {7, 8}));
         SetModified(path, 2000000000);
       }},
      {"OtherSize", false,
       [](const std::string& path) { Write(path, wavfixture::Wav16(1, 48000, {7, 8, 9})); }},
      {"AnotherFileInItsPlace", false,
       [](const std::string& path) {
         Write(path + ".new", wavfixture::Wav16(1, 48000, {7, 8}));
         SetModified(path + ".new", 1000000000);
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::string path = Path(std::string(change.name) + ".wav");
    Write(path, wavfixture::Wav16(1, 48000, {1, 2}));
    SetModified(path, 1000000000);
    const audio::SoundHandle first = audio::LoadSound(path);
    ASSERT_TRUE(first);
    const std::size_t live = audio::LiveSounds();
    change.apply(path);
    const audio::SoundHandle second = audio::LoadSound(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second == first, change.reused);
    EXPECT_EQ(audio::LiveSounds(), live + (change.reused ? 0 : 1));
    const float expected = (change.reused ? 1 : 7) / 32768.0f;
    EXPECT_EQ(audio::Samples(second).samples[0], expected) << "the sound is not the file's";
  }
}

// A sound that nothing holds any more is gone: the file is decoded again.
TEST_F(Loading, ReleasedSoundIsDecodedAgain) {
  Write(Path("a.wav"), wavfixture::Wav16(1, 48000, {1, 2}));
  const std::size_t before = audio::LiveSounds();
  audio::SoundHandle a = audio::LoadSound(Path("a.wav"));
  a.reset();
  EXPECT_EQ(audio::LiveSounds(), before);
  a = audio::LoadSound(Path("a.wav"));
  ASSERT_TRUE(a);
  EXPECT_EQ(audio::LiveSounds(), before + 1);
}

}  // namespace

int main(int argc, char** argv) {
  // An output driver that does not exist: the audio subsystem cannot start.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
