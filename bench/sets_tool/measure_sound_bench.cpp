// What measuring a kit's sound costs for the choice of the pads: a drum's one-shot of a second
// and a 30 s loop, as 24-bit stereo WAV at 48 kHz, in time per file and in the process's largest
// resident size after measuring (the 30 s file must not be held whole: 11 MiB of samples as
// doubles).
//   build/bench-bin/measure_sound_bench
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "measure.h"

namespace {

constexpr int kRate = 48000;

// A decaying 110 Hz strike, written once into the temporary folder.
std::string StrikeFile(int seconds) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("btrx-measure-bench-" + std::to_string(getpid()) + "-" +
                             std::to_string(seconds) + ".wav"))
                               .string();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<double> block(2 * kRate);
  for (int s = 0; s < seconds; ++s) {
    for (int i = 0; i < kRate; ++i) {
      const double t = s + static_cast<double>(i) / kRate;
      block[2 * i] = block[2 * i + 1] = 0.8 * std::exp(-t) * std::sin(2 * M_PI * 110 * t);
    }
    sf_writef_double(f, block.data(), kRate);
  }
  sf_close(f);
  return path;
}

long MaxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Measure(benchmark::State& state) {
  const std::string path = StrikeFile(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(setstool::MeasureSound(path));
  state.counters["max_rss_KiB"] = static_cast<double>(MaxResidentKiB());
  std::remove(path.c_str());
}
BENCHMARK(Measure)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
