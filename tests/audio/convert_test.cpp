// The facility's conversion of decoded samples to the output's rate (audio::Convert): tones come
// through clean and at their level at every rate pair the program meets, the length is exact, the
// sound starts at the source's first sample and a single-sample click stays one click in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

#include "audio/convert.h"
#include "conversion_quality.h"

namespace {

using conversionquality::RatePair;

std::string Name(const testing::TestParamInfo<RatePair>& info) {
  return std::to_string(info.param.in) + "to" + std::to_string(info.param.out);
}

class Conversion : public testing::TestWithParam<RatePair> {};

// Residual at most -90 dB over the whole tone and in every 20 ms of it, level within 0.1 dB, for
// tones from 20 Hz up to 0.9 times the lower Nyquist frequency.
TEST_P(Conversion, TonesComeThroughCleanAtTheirLevel) {
  const RatePair pair = GetParam();
  for (const double hz : conversionquality::Tones(pair)) {
    const auto converted = audio::Convert(conversionquality::ToneSource(pair.in, hz), pair.out);
    ASSERT_TRUE(converted) << hz;
    const auto q =
        conversionquality::Measure(converted->samples.get(), converted->frames, pair.out, hz);
    EXPECT_LE(q.residualDb, -90.0) << hz << " Hz";
    EXPECT_LE(q.worstWindowDb, -90.0) << hz << " Hz";
    EXPECT_NEAR(q.levelDb, 0.0, 0.1) << hz << " Hz";
  }
}

audio::Decoded Silence(int rate, int channels, std::size_t frames) {
  audio::Decoded d;
  d.rate = rate;
  d.channels = channels;
  d.samples.assign(frames * static_cast<std::size_t>(channels), 0);
  return d;
}

// round(frames * out / in) frames, mono or stereo, however short.
TEST_P(Conversion, LengthIsTheRoundedScaledLength) {
  const RatePair pair = GetParam();
  for (const std::size_t frames : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                   std::size_t{1001}, std::size_t{44101}}) {
    for (const int channels : {1, 2}) {
      const auto converted = audio::Convert(Silence(pair.in, channels, frames), pair.out);
      ASSERT_TRUE(converted);
      const double exact = static_cast<double>(frames) * pair.out / pair.in;
      EXPECT_EQ(converted->frames, static_cast<std::size_t>(std::llround(exact)))
          << frames << " frames, " << channels << " channels";
    }
  }
}

// A click on the first frame peaks on the first converted frame (no filter delay, no lost head);
// one in the middle of the right channel peaks on its own moment, in the right channel only, and
// nearly all of its energy lies within 32 frames of it at the lower of the two rates (0.7 ms at
// 44.1 kHz). "On" is to within half a frame of the lower rate: the filter's intermediate phase
// puts the peak of an 8 kHz click up to a sixth of a source frame late.
TEST_P(Conversion, SingleSampleClickStaysOneClickInPlace) {
  const RatePair pair = GetParam();
  // A frame whose moment falls on a whole output frame.
  const int step = pair.in / std::gcd(pair.in, pair.out);
  const std::size_t middle = static_cast<std::size_t>(step) * (pair.in / 2 / step);
  const std::size_t expected = middle / static_cast<std::size_t>(step) *
                               static_cast<std::size_t>(pair.out / std::gcd(pair.in, pair.out));
  audio::Decoded d = Silence(pair.in, 2, static_cast<std::size_t>(pair.in));
  d.samples[0] = d.samples[1] = 16000;
  d.samples[2 * middle + 1] = 16000;
  const auto converted = audio::Convert(d, pair.out);
  ASSERT_TRUE(converted);
  const float* s = converted->samples.get();
  const std::size_t frames = converted->frames;

  const auto peakOf = [&](int channel, std::size_t from, std::size_t to) {
    std::size_t at = from;
    for (std::size_t f = from; f < to; ++f) {
      if (std::abs(s[2 * f + channel]) > std::abs(s[2 * at + channel])) at = f;
    }
    return at;
  };
  const int lower = std::min(pair.in, pair.out);
  const double slack = pair.out / (2.0 * lower);
  const std::size_t half = frames / 4;
  EXPECT_LE(static_cast<double>(peakOf(0, 0, half)), slack) << "first-frame click, left";
  EXPECT_LE(static_cast<double>(peakOf(1, 0, half)), slack) << "first-frame click, right";
  EXPECT_NEAR(static_cast<double>(peakOf(1, half, frames)), static_cast<double>(expected), slack)
      << "middle click";

  const std::size_t reach = static_cast<std::size_t>(32 * pair.out / lower);
  double near = 0, far = 0, left = 0;
  for (std::size_t f = half; f < frames; ++f) {
    const double e = double{s[2 * f + 1]} * s[2 * f + 1];
    (f + reach >= expected && f <= expected + reach ? near : far) += e;
    left += double{s[2 * f]} * s[2 * f];
  }
  EXPECT_LT(far, near * 1e-3) << "energy more than 32 frames from the click";
  EXPECT_LT(left, near * 1e-9) << "the click reached the other channel";
}

INSTANTIATE_TEST_SUITE_P(RatePairs, Conversion, testing::ValuesIn(conversionquality::kRatePairs),
                         Name);

// At equal rates the samples are only scaled; a sound with no frames converts to none.
TEST(ConversionAtEqualRates, SamplesAreOnlyScaled) {
  audio::Decoded d;
  d.rate = 48000;
  d.channels = 1;
  d.samples = {0, 16384, -32768, 32767};
  const auto converted = audio::Convert(d, 48000);
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->frames, 4u);
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(converted->samples[2 * f], d.samples[f] / 32768.0f);
    EXPECT_EQ(converted->samples[2 * f + 1], d.samples[f] / 32768.0f);
  }
  EXPECT_EQ(audio::Convert(Silence(44100, 2, 0), 48000)->frames, 0u);
}

}  // namespace
