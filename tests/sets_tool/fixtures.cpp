/*
 * Makes the material the sets tool's tests work on and measures what comes out. Tone() computes
 * interleaved samples, WriteWithLibsndfile() stores them in a given format, and MakeGoodSet()
 * joins the two to fill a folder with one file a pad. ToneAmplitude() goes the other way and tells
 * from decoded samples how strongly a frequency is present. The file helpers take UTF-8 strings
 * and turn them into paths through Path(), so that names outside ASCII mean the same on each
 * system.
 */
#include "fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "fs/sound_file.h"
#include "kit_pads.h"

namespace setsfixtures {
namespace stdfs = std::filesystem;

namespace {

// UTF-8 text and paths, alike on both systems.
stdfs::path Path(const std::string& utf8) {
  // A path built from char8_t text is read as UTF-8 everywhere; built from a plain std::string, it
  // would be read in the system's own narrow encoding, which on Windows need not be UTF-8.
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Text(const stdfs::path& path) {
  const std::u8string u8 = path.generic_u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

std::vector<double> Tone(double hz, int rate, int channels, int ms, double dbfs, int silenceMs) {
  // Decibels to a linear peak: 0 gives 1.0, full scale, and -6 gives about 0.501.
  const double amplitude = std::pow(10.0, dbfs / 20.0);
  // Counted in frames, not samples, and rounded down: 100 ms at 44100 Hz are 4410 frames.
  const int silence = rate * silenceMs / 1000, n = rate * ms / 1000;
  std::vector<double> frames(static_cast<std::size_t>(silence + n) * channels, 0.0);
  for (int i = 0; i < n; ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
    for (int c = 0; c < channels; ++c) frames[static_cast<std::size_t>(silence + i) * channels + c] = v;
  }
  return frames;
}

bool CanWrite(int format, int channels) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  if (sf_format_check(&info) != SF_TRUE) return false;
  // The check knows every format; the major formats listed are those this build has codecs for.
  int majors = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof majors);
  for (int i = 0; i < majors; ++i) {
    SF_FORMAT_INFO major{};
    major.format = i;
    // `format` goes in as the list index and comes back as the major format, so it is set afresh
    // each time round. The mask strips the sub-type from the wanted format, as the list holds
    // major types only.
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major) == 0 &&
        major.format == (format & SF_FORMAT_TYPEMASK)) {
      return true;
    }
  }
  return false;
}

void WriteWithLibsndfile(const std::string& path, int format, int rate, int channels,
                         const std::vector<double>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = fs::OpenSoundFile(path, SFM_WRITE, &info);
  // A failed ASSERT leaves only this function, so the caller carries on without the file.
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  const sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
  EXPECT_EQ(sf_writef_double(file, frames.data(), count), count);
  EXPECT_EQ(sf_close(file), 0);
}

void MakeGoodSet(const std::string& folder) {
  MakeFolder(folder);
  double hz = 300;
  for (const auto& pad : setstool::kKitPads) {
    // The pitch is raised before use, so the first pad sounds at 400 Hz, the second at 500 Hz, and
    // each file can be told by its tone.
    WriteWithLibsndfile(folder + "/" + VoiceFileName(pad.voice), SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                        44100, 1, Tone(hz += 100, 44100, 1, 100));
  }
}

TempFolder::TempFolder() {
  std::random_device device;
  const stdfs::path base = stdfs::temp_directory_path();
  for (;;) {
    const stdfs::path p = base / ("btrx-sets-test-" + std::to_string(device()));
    // False means the name is already taken, and the loop draws another number; only a folder
    // created here is ever removed by the destructor.
    if (stdfs::create_directory(p)) {
      path_ = Text(p);
      return;
    }
  }
}

TempFolder::~TempFolder() {
  // With an error code remove_all() reports failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  stdfs::remove_all(Path(path_), ignored);
}

void MakeFolder(const std::string& path) { stdfs::create_directories(Path(path)); }

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps Windows from turning "\n" into CR LF, so the file holds exactly the given
  // bytes.
  std::ofstream out(Path(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsFile(const std::string& path) { return stdfs::is_regular_file(Path(path)); }
bool IsFolder(const std::string& path) { return stdfs::is_directory(Path(path)); }
bool Exists(const std::string& path) { return stdfs::exists(Path(path)); }

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(Path(folder))) {
    names.insert(Text(e.path().filename()));
  }
  return names;
}

std::string CopySetsTool(const std::string& folder) {
  const std::string name = "btrx-drums-sets" BTRX_EXECUTABLE_SUFFIX;
  const std::string target = folder + "/" + name;
  stdfs::copy_file(Path(BuildBinDir() + "/" + name), Path(target),
                   stdfs::copy_options::overwrite_existing);
  return target;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its "\n"; it then runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

double ToneAmplitude(const std::vector<std::int16_t>& samples, int channels, int channel, int rate,
                     double hz) {
  const std::size_t n = samples.size() / static_cast<std::size_t>(channels);
  const double w = 2 * std::numbers::pi * hz / rate, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, windowSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
    windowSum += hann;
    const double x = samples[i * channels + channel] / 32768.0;
    // The Goertzel recurrence: it yields the strength of one frequency without a whole Fourier
    // transform.
    const double s0 = x * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // A sine of amplitude A gives a magnitude of about A * windowSum / 2, which this undoes. The
  // max() catches a power that rounding has pushed just below zero.
  return 2 * std::sqrt(std::max(0.0, power)) / windowSum;
}

}  // namespace setsfixtures
