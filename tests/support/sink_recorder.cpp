#include "sink_recorder.h"

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>

namespace desktop {

std::string RunOn(const HeadlessPipeWire& pipewire, const std::string& command) {
  return Shell("XDG_RUNTIME_DIR='" + pipewire.RuntimeDir() + "' " + command + " 2>/dev/null");
}

SinkRecorder::SinkRecorder(const HeadlessPipeWire& pipewire, const std::string& folder)
    : file_(folder + "/sink.wav") {
  child_ = Start(BTRX_PW_RECORD,
                 {"--target", HeadlessPipeWire::SinkName(), "-P", "{ stream.capture.sink = true }",
                  "--format", "f32", "--rate", std::to_string(kRate), "--channels", "2", file_},
                 folder, folder, pipewire.ClientEnv());
  running_ = true;
  // Each look runs pw-link, which takes a while of its own: bounded by the clock, not by looks.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!joined_ && std::chrono::steady_clock::now() < end) {
    joined_ = RunOn(pipewire, "pw-link -l").find("pw-record:input_FL") != std::string::npos;
    if (!joined_) SleepMs(50);
  }
  if (!joined_) problem_ = "the recorder never joined the sink: " + child_.Stderr();
}

SinkRecorder::~SinkRecorder() {
  if (running_) Kill(child_);
}

std::vector<float> SinkRecorder::Stop() {
  if (!running_) return {};
  running_ = false;
  kill(child_.pid, SIGINT);
  if (!WaitExit(child_, 5000)) {
    Kill(child_);
    problem_ = "the recorder did not end: " + child_.Stderr();
  }
  const std::vector<float> samples = Samples();
  if (samples.empty()) problem_ += " nothing recorded";
  return samples;
}

std::vector<float> SinkRecorder::Samples() const {
  // The samples follow the WAV header's "data" tag and length; while the recorder runs, the file
  // ends with the last whole samples it has written (the length is not written yet).
  const std::string wav = ReadFile(file_);
  const auto at = wav.find("data");
  if (at == std::string::npos || wav.size() < at + 8) return {};
  std::vector<float> samples((wav.size() - at - 8) / (2 * sizeof(float)) * 2);
  std::memcpy(samples.data(), wav.data() + at + 8, samples.size() * sizeof(float));
  return samples;
}

}  // namespace desktop
