// Loading a set the way LoadSet does (audio::LoadSounds): six voice files read, decoded and
// converted to the output's format, side by side on the machine's cores. The voices are two-second 16-bit stereo files at 44.1 kHz, converted to
// 48 kHz (there is no device here, so the output's rate is 48000).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/prepare.h"
#include "sdl_stream_convert.h"
#include "sound_writer.h"
#include "voices/voice_files.h"

namespace {


struct BenchSet {
  std::string folder;
  BenchSet(int bits, bool vorbis) {
    std::string path = std::filesystem::temp_directory_path() / "btrx-bench-set-XXXXXX";
    folder = mkdtemp(path.data());
    for (int v = 0; v < 6; ++v) {
      std::vector<float> s(2 * 2 * 44100);
      for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.5f * static_cast<float>(std::sin(0.01 * (v + 1) * static_cast<double>(i / 2)));
      }
      const auto bytes = vorbis ? soundwriter::VorbisBytes(2, 44100, s)
                                : soundwriter::WavBytes(bits, 2, 44100, s);
      soundwriter::WriteFile(folder + "/" + kVoiceFileNames[v], bytes);
    }
  }
  ~BenchSet() {
    for (const char* v : kVoiceFileNames) unlink((folder + "/" + v).c_str());
    rmdir(folder.c_str());
  }
};

void LoadSix(benchmark::State& state, const BenchSet& set) {
  audio::Init();
  for (auto _ : state) {
    std::vector<std::string> paths;
    for (const char* v : kVoiceFileNames) paths.push_back(set.folder + "/" + v);
    const std::vector<audio::SoundHandle> bank = audio::LoadSounds(paths);
    if (!bank[5]) state.SkipWithError("a voice did not load");
    benchmark::DoNotOptimize(bank.data());
  }
}

// The same six files one after the other on this thread (LoadSound), converted as now.
void LoadSixOneByOne(benchmark::State& state, const BenchSet& set) {
  audio::Init();
  for (auto _ : state) {
    std::vector<audio::SoundHandle> bank;
    for (const char* v : kVoiceFileNames) bank.push_back(audio::LoadSound(set.folder + "/" + v));
    if (!bank[5]) state.SkipWithError("a voice did not load");
    benchmark::DoNotOptimize(bank.data());
  }
}

// The same six files converted by SDL's stream instead of libsoxr: one after the other, each
// read, decoded and converted in pieces of 4,096 frames.
void LoadSixSdlStream(benchmark::State& state, const BenchSet& set) {
  for (auto _ : state) {
    std::vector<std::shared_ptr<const audio::Converted>> bank;
    for (const char* v : kVoiceFileNames) {
      auto read = audio::ReadSound(set.folder + "/" + v);
      auto converted = read ? benchconvert::SdlStreamInPieces(read->decoded, 48000) : std::nullopt;
      if (!converted) state.SkipWithError("a voice did not load");
      else bank.push_back(std::make_shared<const audio::Converted>(std::move(*converted)));
    }
    benchmark::DoNotOptimize(bank.data());
  }
}

// Wall-clock time: the loop waits for the whole set, however many threads load it. The CPU column
// is this thread's alone: with the work split evenly over two cores, about the wall-clock time the
// set takes on a quiet two-core machine.
void BM_LoadSetWav16(benchmark::State& state) {
  static const BenchSet set(16, false);
  LoadSix(state, set);
}
BENCHMARK(BM_LoadSetWav16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSetWav16OneByOne(benchmark::State& state) {
  static const BenchSet set(16, false);
  LoadSixOneByOne(state, set);
}
BENCHMARK(BM_LoadSetWav16OneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSetWav16SdlStream(benchmark::State& state) {
  static const BenchSet set(16, false);
  LoadSixSdlStream(state, set);
}
BENCHMARK(BM_LoadSetWav16SdlStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSetVorbis(benchmark::State& state) {
  static const BenchSet set(16, true);
  LoadSix(state, set);
}
BENCHMARK(BM_LoadSetVorbis)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSetVorbisOneByOne(benchmark::State& state) {
  static const BenchSet set(16, true);
  LoadSixOneByOne(state, set);
}
BENCHMARK(BM_LoadSetVorbisOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSetVorbisSdlStream(benchmark::State& state) {
  static const BenchSet set(16, true);
  LoadSixSdlStream(state, set);
}
BENCHMARK(BM_LoadSetVorbisSdlStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the same six files' bytes and nothing more: the yardstick the set load is compared
// with (load time / read time).
void BM_ReadSetBytesWav16(benchmark::State& state) {
  static const BenchSet set(16, false);
  for (auto _ : state) {
    std::vector<std::vector<char>> files;
    for (const char* v : kVoiceFileNames) {
      std::FILE* file = std::fopen((set.folder + "/" + v).c_str(), "rb");
      std::vector<char> bytes(std::filesystem::file_size(set.folder + "/" + v));
      if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        state.SkipWithError("read");
      if (file) std::fclose(file);
      files.push_back(std::move(bytes));
    }
    benchmark::DoNotOptimize(files.data());
  }
}
BENCHMARK(BM_ReadSetBytesWav16)->Unit(benchmark::kMillisecond);

// The decoding alone (no file, no conversion), for comparison.
void BM_DecodeWav16(benchmark::State& state) {
  std::vector<float> s(2 * 2 * 44100, 0.25f);
  const auto bytes = soundwriter::WavBytes(16, 2, 44100, s);
  for (auto _ : state) {
    auto decoded = audio::DecodeByContent(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeWav16)->Unit(benchmark::kMicrosecond);

// The conversion alone of one long mono voice, 44.1 to 48 kHz, for voices of 10 to 180
// seconds: the time should grow in proportion to the length. (Past 32 MiB of converted samples,
// about 87 seconds, glibc maps each buffer afresh, so its first touch's page faults join in.)
void BM_ConvertLongVoice(benchmark::State& state) {
  audio::Decoded d;
  d.rate = 44100;
  d.channels = 1;
  d.samples.resize(static_cast<std::size_t>(state.range(0)) * 44100);
  for (std::size_t i = 0; i < d.samples.size(); ++i) {
    d.samples[i] = static_cast<std::int16_t>(8000 * std::sin(0.01 * static_cast<double>(i)));
  }
  for (auto _ : state) {
    auto converted = audio::Convert(d, 48000);
    if (!converted) state.SkipWithError("the voice did not convert");
    benchmark::DoNotOptimize(converted);
  }
}
BENCHMARK(BM_ConvertLongVoice)->Arg(10)->Arg(60)->Arg(90)->Arg(120)->Arg(180)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // no device: sounds convert to 48 kHz
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
