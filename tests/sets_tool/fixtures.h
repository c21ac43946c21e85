#pragma once
// Sound files for the sets tool's tests, made by the tests themselves with libsndfile and sox, and
// the means to run the tool and to hear what it wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace setsfixtures {

// A sine tone at `dbfs` for `ms` milliseconds after `silenceMs` of digital silence, the same in
// every channel, as interleaved frames.
std::vector<double> Tone(double hz, int rate, int channels, int ms, double dbfs = -6.0,
                         int silenceMs = 0);

// Writes frames with libsndfile in `format` (SF_FORMAT_... major | sub-type).
void WriteWithLibsndfile(const std::string& path, int format, int rate, int channels,
                         const std::vector<double>& frames);

// Runs sox with these arguments (no shell in between); fails the test when sox fails.
void Sox(const std::vector<std::string>& args);

// One run of btrx-drums-sets (the build's) in `cwd`.
struct ToolRun {
  int status = -1;
  std::string out, err;
};
ToolRun SetsTool(const std::vector<std::string>& args, const std::string& cwd = ".",
             const std::string& executable = "");

// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

// The amplitude (as a fraction of full scale) of the tone `hz` in one channel of 16-bit frames,
// over a Hann window spanning all of them.
double ToneAmplitude(const std::vector<std::int16_t>& samples, int channels, int channel, int rate,
                     double hz);

}  // namespace setsfixtures
