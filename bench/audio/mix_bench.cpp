// The mixer's cost per playback and output frame, and what that means for how many playbacks
// the output can carry.
//
// Each run keeps N playbacks going over eight different two-second sounds, each playback at its
// own position, and mixes 128-frame buffers as the audio thread does. A playback that reaches
// its end is started again, so N stays constant.
//
// Counters (Google Benchmark prints rates with a "/s" and inverted rates as times; read them as
// plain numbers): ns_per_playback_frame is the CPU time per playback per output frame,
// core_share_at_48k the share of one core the N playbacks take at 48 kHz (0.135s is 13.5 %), and
// playbacks_in_quarter_core how many playbacks 25 % of a core carries at this cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/mixer.h"

namespace {

constexpr int kBufferFrames = 128;
constexpr std::size_t kSoundFrames = 2 * 48000;
constexpr int kSounds = 8;

const std::vector<std::vector<float>>& Sounds() {
  static const std::vector<std::vector<float>> sounds = [] {
    std::vector<std::vector<float>> s(kSounds, std::vector<float>(2 * kSoundFrames));
    for (int k = 0; k < kSounds; ++k) {
      for (std::size_t i = 0; i < s[k].size(); ++i) {
        s[k][i] = 0.001f * static_cast<float>(std::sin(0.001 * (k + 1) * static_cast<double>(i)));
      }
    }
    return s;
  }();
  return sounds;
}

void BM_Mix(benchmark::State& state) {
  const auto playbacks = static_cast<std::uint32_t>(state.range(0));
  const auto& sounds = Sounds();
  audio::Mixer mixer;
  std::vector<std::size_t> soundOf(playbacks);
  for (std::uint32_t id = 0; id < playbacks; ++id) {
    soundOf[id] = id % kSounds;
    // Spread the starting positions over the sound.
    const std::size_t offset = (static_cast<std::size_t>(id) * 7919) % (kSoundFrames - 1);
    mixer.Start(sounds[soundOf[id]].data() + 2 * offset, kSoundFrames - offset, id);
  }
  std::vector<float> out(2 * kBufferFrames);
  for (auto _ : state) {
    mixer.Mix(out.data(), kBufferFrames);
    benchmark::DoNotOptimize(out.data());
    std::uint32_t id;
    while (mixer.NextFinished(&id)) mixer.Start(sounds[soundOf[id]].data(), kSoundFrames, id);
  }
  const double frames = static_cast<double>(state.iterations()) * kBufferFrames;
  state.counters["ns_per_playback_frame"] = benchmark::Counter(
      frames * playbacks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  // Share of one core taken at 48 kHz, and the playbacks 25 % of a core would carry at this cost.
  state.counters["core_share_at_48k"] =
      benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["playbacks_in_quarter_core"] = benchmark::Counter(
      0.25 * frames * playbacks / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix)->Arg(1)->Arg(16)->Arg(256)->Arg(1000)->Arg(10000)->Arg(20000);

}  // namespace
