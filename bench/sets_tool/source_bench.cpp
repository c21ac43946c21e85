// The import's source on a kit as large as the big downloads: 120 WAV files, 150 MB, packed as a
// .tar.gz (and as a .zip when the zip program is there). Times KitSource::Open, a Fetch of 6 sounds
// and a Fetch of 40 (a kit without a kit file, whose candidates are all measured) beside `tar -xzf`
// of the .tar.gz, in one run, and prints the source's peak resident memory. Figures, no verdict.
//
//   build/bench-bin/sets_source_bench [runs]
//
// The sounds are decaying noise with a tone in it, 16-bit stereo, so that gzip packs them about as
// well as it packs recorded drums (to some 80 %), not to nothing.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fs/files.h"
#include "source.h"

namespace {

constexpr int kFiles = 120;
constexpr std::size_t kFileBytes = 150'000'000 / kFiles;
constexpr int kRate = 44100;

void WriteWav(const std::string& path, std::mt19937& random, int index) {
  const std::uint32_t frames = (kFileBytes - 44) / 4;
  std::vector<std::int16_t> samples(std::size_t{frames} * 2);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double decay = 3.0 + 0.05 * (index % 40);  // seconds
  const double hz = 60.0 + 7.0 * index;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = std::exp(-t / decay) *
                     (0.25 * noise(random) + 0.4 * std::sin(2 * 3.14159265358979 * hz * t));
    samples[2 * i] = samples[2 * i + 1] =
        static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 32767);
  }
  const std::uint32_t data = frames * 4;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const auto u32 = [f](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  const auto u16 = [f](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  std::fwrite(samples.data(), 2, samples.size(), f);
  std::fclose(f);
}

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The source's times on one archive, a list a run.
struct SourceTimes {
  std::vector<double> open, fetch6, fetch40;
  std::size_t entries = 0;
};

bool MeasureSource(const std::string& archive, const std::string& work, SourceTimes* times) {
  std::string error;
  auto start = std::chrono::steady_clock::now();
  auto source = setstool::KitSource::Open(archive, &error);
  if (!source) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  times->open.push_back(Seconds(start));
  times->entries = source->Entries().size();
  std::vector<std::string> all;
  for (const auto& entry : source->Entries()) all.push_back(entry.path);
  for (const auto& [count, list] : {std::pair{6, &times->fetch6}, std::pair{40, &times->fetch40}}) {
    // Spread over the archive, its last member among them.
    std::set<std::string> chosen;
    for (int i = 0; i < count; ++i) chosen.insert(all[all.size() - 1 - i * all.size() / count]);
    const std::string scratch = work + "/scratch-" + std::to_string(count) + "/";
    std::system(("mkdir -p '" + scratch + "'").c_str());
    start = std::chrono::steady_clock::now();
    if (!source->Fetch(chosen, scratch, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    list->push_back(Seconds(start));
    fs::RemoveTree(scratch);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string error;
  const char* tmp = std::getenv("TMPDIR");
  const std::string work =
      fs::MakeTemporaryFolder(std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/",
                              "btrx-source-bench-", &error);
  if (work.empty()) {
    std::fprintf(stderr, "no temporary folder: %s\n", error.c_str());
    return 1;
  }
  const std::string archive = work + "/Big Kit.tar.gz";
  const std::string zip = work + "/Big Kit.zip";  // when the zip program is there
  {
    std::mt19937 random(7);
    const std::string kit = work + "/pack/Big Kit";
    std::system(("mkdir -p '" + kit + "/Kick' '" + kit + "/Snare' '" + kit + "/Toms'").c_str());
    const char* folders[] = {"Kick", "Snare", "Toms"};
    for (int i = 0; i < kFiles; ++i) {
      WriteWav(kit + "/" + folders[i % 3] + "/take " + std::to_string(i) + ".wav", random, i);
    }
    std::system(("tar -C '" + work + "/pack' -czf '" + archive + "' 'Big Kit'").c_str());
    std::system(("cd '" + work + "/pack' && zip -qr '" + zip + "' 'Big Kit' 2>/dev/null").c_str());
    fs::RemoveTree(work + "/pack");
  }
  const std::uint64_t packed = fs::KindOf(archive).size;
  const bool zipped = fs::KindOf(zip).kind == fs::Kind::kFile;

  std::vector<double> tar;
  SourceTimes targz, zipped_times;
  for (int run = 0; run < runs; ++run) {
    const std::string out = work + "/tar-" + std::to_string(run);
    std::system(("mkdir -p '" + out + "'").c_str());
    const auto start = std::chrono::steady_clock::now();
    if (std::system(("tar -C '" + out + "' -xzf '" + archive + "'").c_str()) != 0) return 1;
    tar.push_back(Seconds(start));
    fs::RemoveTree(out);
    if (!MeasureSource(archive, work, &targz)) return 1;
    if (zipped && !MeasureSource(zip, work, &zipped_times)) return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  fs::RemoveTree(work);

  const double t = Median(tar);
  std::printf(
      "kit: %d WAV files, %.0f MB, packed to %.0f MB (.tar.gz); %zu entries; median of %d\n",
      kFiles, kFiles * kFileBytes / 1e6, packed / 1e6, targz.entries, runs);
  std::printf("%-40s %8s %8s\n", "", "seconds", "x tar");
  const auto row = [t](const std::string& what, double s) {
    std::printf("%-40s %8.3f %8.2f\n", what.c_str(), s, s / t);
  };
  row("tar -xzf (everything to disk)", t);
  const auto rows = [&row](const std::string& form, const SourceTimes& times) {
    const double o = Median(times.open), f6 = Median(times.fetch6), f40 = Median(times.fetch40);
    row(form + " Open (lists, keeps the text)", o);
    row(form + " Fetch of 6 sounds", f6);
    row(form + " Fetch of 40 sounds", f40);
    row(form + " Open + Fetch of 6", o + f6);
    row(form + " Open + Fetch of 40", o + f40);
  };
  rows(".tar.gz", targz);
  if (zipped) rows(".zip", zipped_times);
  std::printf("peak resident memory of the source: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
