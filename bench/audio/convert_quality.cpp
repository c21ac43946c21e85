// The quality of sample-rate conversion, printed as a table: pure 16-bit tones converted at every
// listed rate pair by SDL 2's audio stream (fed in pieces of 4,096 frames, and at once) and by the
// player's own conversion with libsoxr (audio::Convert), in one run. For each: the residual (everything that is not the tone, relative to the tone) over the whole sound
// and in its worst 20 ms window, and the tone's level against the source's.
// Then the pre-ringing of libsoxr's recipes: a single-sample click at 44.1 kHz converted to 48 kHz,
// and what comes out before the click (its peak against the click's, and how long it lasts above
// -60 dB of the click's peak), beside each recipe's residual at 15 kHz.
//   build/bench-bin/audio_convert_quality
#include <SDL.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "audio/convert.h"
#include "conversion_quality.h"
#include "sdl_stream_convert.h"

namespace {

using conversionquality::Quality;
using conversionquality::RatePair;

template <typename ConvertFn>
Quality MeasureWith(ConvertFn convert, RatePair pair, double hz) {
  const auto converted = convert(conversionquality::ToneSource(pair.in, hz), pair.out);
  if (!converted) return {0, 0, -100};
  return conversionquality::Measure(converted->samples.get(), converted->frames, pair.out, hz);
}

void PrintQualityTable() {
  std::printf("Tones of amplitude %d (16-bit), %.1f s, converted; residual whole / worst 20 ms "
              "window, and level\n\n",
              conversionquality::kAmplitude, conversionquality::kSeconds);
  std::printf("| Rate pair | Tone | SDL stream in pieces: residual | worst 20 ms | "
              "level | SDL stream at once: residual | level | libsoxr (the player's): residual | "
              "worst 20 ms | level |\n|---|---|---|---|---|---|---|---|---|---|\n");
  double worstSoxr = -200, worstLevel = 0;
  for (const RatePair pair : conversionquality::kRatePairs) {
    for (const double hz : conversionquality::Tones(pair)) {
      const Quality pieces = MeasureWith(benchconvert::SdlStreamInPieces, pair, hz);
      const Quality once = MeasureWith(benchconvert::SdlStreamAtOnce, pair, hz);
      const Quality soxr = MeasureWith(audio::Convert, pair, hz);
      worstSoxr = std::max({worstSoxr, soxr.residualDb, soxr.worstWindowDb});
      worstLevel = std::max(worstLevel, std::abs(soxr.levelDb));
      std::printf("| %g → %g kHz | %g Hz | %.1f dB | %.1f dB | %+.2f dB | %.1f dB | %+.2f dB | "
                  "%.1f dB | %.1f dB | %+.2f dB |\n",
                  pair.in / 1000.0, pair.out / 1000.0, hz, pieces.residualDb,
                  pieces.worstWindowDb, pieces.levelDb, once.residualDb, once.levelDb,
                  soxr.residualDb, soxr.worstWindowDb, soxr.levelDb);
    }
  }
  std::printf("\nlibsoxr (player): worst residual %.1f dB, worst level error %.2f dB\n\n", worstSoxr,
              worstLevel);
}

// One recipe of libsoxr's, mono float in and out, all at once.
std::vector<float> SoxrConvert(const std::vector<float>& in, int inRate, int outRate,
                               unsigned long recipe) {
  const std::size_t outFrames = audio::ConvertedFrames(in.size(), inRate, outRate);
  std::vector<float> out(outFrames);
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t used = 0, made = 0;
  soxr_oneshot(inRate, outRate, 1, in.data(), in.size(), &used, out.data(), out.size(), &made,
               nullptr, &quality, &runtime);
  return out;
}

void PrintPreRinging() {
  struct Recipe {
    const char* name;
    unsigned long recipe;
  };
  const Recipe recipes[] = {{"HQ, linear phase", SOXR_HQ | SOXR_LINEAR_PHASE},
                            {"HQ, intermediate phase", SOXR_HQ | SOXR_INTERMEDIATE_PHASE},
                            {"VHQ, linear phase", SOXR_VHQ | SOXR_LINEAR_PHASE},
                            {"VHQ, intermediate phase", SOXR_VHQ | SOXR_INTERMEDIATE_PHASE}};
  constexpr int kIn = 44100, kOut = 48000;
  constexpr std::size_t kClickAt = 22050;  // 0.5 s
  std::vector<float> click(44100, 0.0f);
  click[kClickAt] = 0.5f;
  const std::size_t expectedAt = audio::ConvertedFrames(kClickAt, kIn, kOut);
  std::printf("A single-sample click at 44.1 kHz converted to 48 kHz (click due at frame %zu)\n\n",
              expectedAt);
  std::printf("| Recipe | peak at frame | before it: peak | lasting (above -60 dB) | residual at "
              "15 kHz | worst 20 ms |\n|---|---|---|---|---|---|\n");
  for (const Recipe& r : recipes) {
    const std::vector<float> out = SoxrConvert(click, kIn, kOut, r.recipe);
    const std::size_t peakAt = static_cast<std::size_t>(
        std::max_element(out.begin(), out.end(),
                         [](float a, float b) { return std::abs(a) < std::abs(b); }) -
        out.begin());
    const double peak = std::abs(out[peakAt]);
    // What comes before the click: everything before the frame next to its peak.
    double before = 0;
    std::size_t first = peakAt;
    for (std::size_t i = 0; i + 1 < peakAt; ++i) {
      before = std::max(before, static_cast<double>(std::abs(out[i])));
      if (first == peakAt && std::abs(out[i]) > peak * 1e-3) first = i;
    }
    const auto tone = conversionquality::ToneSource(kIn, 15000);
    std::vector<float> toneIn(tone.samples.size());
    for (std::size_t i = 0; i < toneIn.size(); ++i) toneIn[i] = tone.samples[i] / 32768.0f;
    const std::vector<float> toneOut = SoxrConvert(toneIn, kIn, kOut, r.recipe);
    std::vector<float> stereo(toneOut.size() * 2);
    for (std::size_t i = 0; i < toneOut.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = toneOut[i];
    const Quality q = conversionquality::Measure(stereo.data(), toneOut.size(), kOut, 15000);
    std::printf("| %s | %zu | %.1f dB | %.2f ms | %.1f dB | %.1f dB |\n", r.name, peakAt,
                20 * std::log10(std::max(before, 1e-12) / peak),
                1000.0 * static_cast<double>(peakAt - first) / kOut, q.residualDb,
                q.worstWindowDb);
  }
}

}  // namespace

int main() {
  SDL_SetMainReady();
  PrintQualityTable();
  PrintPreRinging();
  return 0;
}
