#include "fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "desktop.h"

namespace setsfixtures {

std::vector<double> Tone(double hz, int rate, int channels, int ms, double dbfs, int silenceMs) {
  const double amplitude = std::pow(10.0, dbfs / 20.0);
  const int silence = rate * silenceMs / 1000, n = rate * ms / 1000;
  std::vector<double> frames(static_cast<std::size_t>(silence + n) * channels, 0.0);
  for (int i = 0; i < n; ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
    for (int c = 0; c < channels; ++c) frames[static_cast<std::size_t>(silence + i) * channels + c] = v;
  }
  return frames;
}

void WriteWithLibsndfile(const std::string& path, int format, int rate, int channels,
                         const std::vector<double>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  const sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
  EXPECT_EQ(sf_writef_double(file, frames.data(), count), count);
  EXPECT_EQ(sf_close(file), 0);
}

void Sox(const std::vector<std::string>& args) {
  static const std::string sox = desktop::Shell("command -v sox");
  ASSERT_FALSE(sox.empty()) << "sox is not installed";
  desktop::TempDir out;
  desktop::Child child = desktop::Start(sox, args, out.path(), out.path());
  const auto status = desktop::WaitExit(child, 30000);
  if (!status) desktop::Kill(child);
  ASSERT_TRUE(status) << "sox did not end";
  ASSERT_EQ(*status, 0) << child.Stderr();
}

ToolRun SetsTool(const std::vector<std::string>& args, const std::string& cwd,
             const std::string& executable) {
  desktop::TempDir out;
  const std::string exe =
      executable.empty() ? desktop::BuildBinDir() + "/btrx-drums-sets" : executable;
  desktop::Child child = desktop::Start(exe, args, cwd, out.path());
  ToolRun run;
  const auto status = desktop::WaitExit(child, 60000);
  if (!status) desktop::Kill(child);
  run.status = status ? *status : -1;
  run.out = child.Stdout();
  run.err = child.Stderr();
  return run;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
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
    const double s0 = x * hann + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / windowSum;
}

}  // namespace setsfixtures
