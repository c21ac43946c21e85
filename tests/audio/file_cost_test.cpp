// What a voice file may cost by its own size: long recordings at 8 kHz and above load, in WAV
// and in Ogg Vorbis at its lowest quality, while files that would cost memory out of all
// proportion to their size are refused before their samples are made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "audio/decode.h"
#include "sound_writer.h"
#include "wav_fixture.h"

namespace {

struct Bound {
  std::uint64_t frames;
  int rate;
  std::size_t fileBytes;
  bool within;
};

TEST(FileCost, ThirtySecondsAndOneMorePer150Bytes) {
  const Bound cases[] = {
      {30 * 8000, 8000, 0, true},
      {30 * 8000 + 1, 8000, 0, false},
      {40 * 8000, 8000, 1500, true},  // 1500 bytes: ten seconds more
      {40 * 8000 + 1, 8000, 1500, false},
      {2 * 60 * 48000, 48000, 13500, true},
      {2 * 60 * 48000 + 1, 48000, 13500, false},
      {1, 0, 1 << 20, false},
      {std::uint64_t{1} << 62, 1, 1 << 20, false},
      {std::uint64_t{1} << 50, 1 << 30, std::size_t{1} << 62, true},  // no overflow on the way
  };
  for (const Bound& c : cases) {
    EXPECT_EQ(audio::WithinFileCost(c.frames, c.rate, c.fileBytes), c.within)
        << c.frames << " frames at " << c.rate << " Hz from " << c.fileBytes << " bytes";
  }
}

// Deterministic noise in [-1, 1].
std::vector<float> Noise(std::size_t count, float level) {
  std::vector<float> s(count);
  std::uint32_t state = 12345;
  for (float& v : s) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    v = level * (static_cast<float>(state) / 2147483648.0f - 1.0f);
  }
  return s;
}

struct FileCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool loads;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::vector<FileCase> Files() {
  constexpr int kFourMinutes = 240 * 8000;
  const float noiseFloor = static_cast<float>(std::pow(10.0, -96.0 / 20));  // 16-bit dither
  return {
      // 5.6 KB declaring 1 Hz: 47 minutes, 1 GiB once converted to 48 kHz.
      {"OneHertzWav", wavfixture::Wav16(1, 1, std::vector<std::int16_t>(2800, 100)), false},
      {"OneHertzWavOfTwentySeconds", wavfixture::Wav16(1, 1, std::vector<std::int16_t>(20, 100)),
       true},
      {"EightBitMonoWavOfTenMinutesAt8kHz",
       soundwriter::WavBytes(8, 1, 8000, Noise(600 * 8000, 0.5f)), true},
      // Lowest quality, 8 kHz mono: a recording with only a noise floor takes 300 bytes a second.
      {"VorbisNoiseFloorFourMinutesAt8kHz",
       soundwriter::VorbisBytes(1, 8000, Noise(kFourMinutes, noiseFloor), -0.1f), true},
      // Digital silence takes under 80 bytes a second.
      {"VorbisSilenceFourMinutesAt8kHz",
       soundwriter::VorbisBytes(1, 8000, std::vector<float>(kFourMinutes, 0.0f), -0.1f), false},
  };
}

class CostOfAFile : public testing::TestWithParam<FileCase> {};

TEST_P(CostOfAFile, LoadsOrIsRefused) {
  const FileCase& c = GetParam();
  ASSERT_FALSE(c.bytes.empty());
  const auto decoded = audio::DecodeByContent(c.bytes.data(), c.bytes.size());
  EXPECT_EQ(decoded.has_value(), c.loads) << c.bytes.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, CostOfAFile, testing::ValuesIn(Files()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
