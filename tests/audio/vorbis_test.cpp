// Ogg Vorbis decoding from memory, with streams encoded here by libvorbisenc.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/decode.h"
#include "sound_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// `seconds` of a sine per channel; channel c at its own pitch, silent where `loud` says so.
std::vector<float> Tones(int channels, int rate, double seconds,
                         const std::vector<bool>& loud = {}) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> s(frames * static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const bool on = loud.empty() || loud[static_cast<std::size_t>(c)];
      s[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          on ? static_cast<float>(
                   0.5 * std::sin(2 * kPi * (440.0 + 110.0 * c) * static_cast<double>(f) / rate))
             : 0.0f;
    }
  }
  return s;
}

// Root-mean-square of one channel of interleaved 16-bit samples, on a 0..1 scale.
double Rms(const audio::Decoded& d, int channel) {
  double sum = 0;
  const std::size_t frames = d.Frames();
  for (std::size_t f = 0; f < frames; ++f) {
    const double v =
        d.samples[f * static_cast<std::size_t>(d.channels) + static_cast<std::size_t>(channel)] /
        32768.0;
    sum += v * v;
  }
  return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0;
}

struct VorbisCase {
  int channels;
  int rate;
  int decodedChannels;
};

class VorbisLayouts : public testing::TestWithParam<VorbisCase> {};

TEST_P(VorbisLayouts, DecodesEveryFrameCloseToTheOriginal) {
  const VorbisCase c = GetParam();
  const std::vector<float> original = Tones(c.channels, c.rate, 0.25);
  const auto bytes = soundwriter::VorbisBytes(c.channels, c.rate, original);
  ASSERT_FALSE(bytes.empty());

  const auto decoded = audio::DecodeByContent(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->rate, c.rate);
  EXPECT_EQ(decoded->channels, c.decodedChannels);
  EXPECT_EQ(decoded->Frames(), original.size() / static_cast<std::size_t>(c.channels));
  if (c.channels == c.decodedChannels) {
    // Lossy, but close: the error is small against a signal of RMS 0.35.
    double error = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
      const double d = decoded->samples[i] / 32768.0 - original[i];
      error += d * d;
    }
    EXPECT_LT(std::sqrt(error / static_cast<double>(original.size())), 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, VorbisLayouts,
                         testing::Values(VorbisCase{1, 44100, 1}, VorbisCase{2, 48000, 2},
                                         VorbisCase{1, 22050, 1}, VorbisCase{8, 48000, 2}));

// More than two channels fold down to stereo by the Vorbis channel order: left-hand channels to
// the left, right-hand to the right, the centre to both, the LFE to neither. (Six-channel streams
// are left out: libvorbisenc leaks memory when it sets up their encoder.)
TEST(VorbisFold, ChannelsGoToTheirSide) {
  struct Fold {
    int channels;
    std::vector<bool> loud;
    bool left, right;
  };
  const Fold folds[] = {
      {3, {true, false, false}, true, false},                                      // L C R: left
      {3, {false, true, false}, true, true},                                       // centre
      {3, {false, false, true}, false, true},                                      // right
      {8, {false, false, false, false, false, false, false, true}, false, false},  // LFE
      {8, {false, false, false, false, false, false, true, false}, false, true},   // rear right
      {8, {false, false, false, true, false, false, false, false}, true, false},   // side left
  };
  for (const Fold& f : folds) {
    const auto bytes =
        soundwriter::VorbisBytes(f.channels, 44100, Tones(f.channels, 44100, 0.25, f.loud));
    const auto decoded = audio::DecodeVorbis(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->channels, 2);
    EXPECT_EQ(Rms(*decoded, 0) > 0.02, f.left)
        << f.channels << " channels, left " << Rms(*decoded, 0);
    EXPECT_EQ(Rms(*decoded, 1) > 0.02, f.right)
        << f.channels << " channels, right " << Rms(*decoded, 1);
  }
}

TEST(VorbisDamage, DamagedStreamsAreRefused) {
  const auto good = soundwriter::VorbisBytes(2, 44100, Tones(2, 44100, 0.25));
  ASSERT_TRUE(audio::DecodeVorbis(good.data(), good.size()).has_value());

  std::vector<std::vector<std::uint8_t>> damaged;
  damaged.emplace_back(good.begin(), good.begin() + 4);   // just the capture pattern
  damaged.emplace_back(good.begin(), good.begin() + 60);  // cut inside the headers
  auto header = good;
  for (std::size_t i = 28; i < 60; ++i) header[i] ^= 0x5A;  // the identification header scrambled
  damaged.push_back(header);
  auto garbage = std::vector<std::uint8_t>(4096, 0x42);
  garbage[0] = 'O', garbage[1] = 'g', garbage[2] = 'g', garbage[3] = 'S';
  damaged.push_back(garbage);
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    EXPECT_FALSE(audio::DecodeVorbis(damaged[i].data(), damaged[i].size()).has_value()) << i;
    EXPECT_FALSE(audio::DecodeByContent(damaged[i].data(), damaged[i].size()).has_value()) << i;
  }
}

// Bytes of the audio part, mangled or cut short, decode to something or nothing but never crash.
TEST(VorbisDamage, MangledAudioPagesAreSurvived) {
  const auto good = soundwriter::VorbisBytes(1, 22050, Tones(1, 22050, 0.5));
  for (std::size_t cut = good.size() / 2; cut < good.size(); cut += good.size() / 16) {
    const std::vector<std::uint8_t> shorter(good.begin(),
                                            good.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto decoded = audio::DecodeVorbis(shorter.data(), shorter.size());
    if (decoded) {
      EXPECT_LE(decoded->Frames(), std::size_t{11025});
    }
  }
  for (std::size_t at = good.size() / 3; at < good.size(); at += 97) {
    auto mangled = good;
    mangled[at] ^= 0xFF;
    const auto decoded = audio::DecodeVorbis(mangled.data(), mangled.size());
    if (decoded) {
      EXPECT_EQ(decoded->channels, 1);
    }
  }
}

TEST(ContentRecognition, OtherContentIsRefused) {
  const std::vector<std::uint8_t> notSound[] = {
      {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0, 0},  // an MP3 tag
      {'f', 'L', 'a', 'C', 0, 0, 0, 34},
      {'R', 'I', 'F', 'F'},
      {'O', 'g', 'g'},
  };
  for (const auto& bytes : notSound) {
    EXPECT_FALSE(audio::DecodeByContent(bytes.data(), bytes.size()).has_value());
  }
  EXPECT_FALSE(audio::DecodeByContent(nullptr, 0).has_value());
}

}  // namespace
