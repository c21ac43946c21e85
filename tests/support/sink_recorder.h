#pragma once
// What a headless PipeWire's null sink plays, recorded from its monitor by pw-record as float32
// stereo at 48 kHz, from the moment the recorder has joined the sink until Stop.
#include <vector>

#include "desktop.h"
#include "headless_pipewire.h"

namespace desktop {

class SinkRecorder {
 public:
  static constexpr int kRate = 48000;

  // Starts recording into a file in `folder`, and waits (within seconds) until the recorder has
  // joined the sink.
  SinkRecorder(const HeadlessPipeWire& pipewire, const std::string& folder);
  ~SinkRecorder();
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  // Whether it joined the sink.
  bool Joined() const { return joined_; }
  // What it has written so far, as interleaved stereo samples.
  std::vector<float> Samples() const;
  // Whether what it has written meets `heard`, within `ms` milliseconds.
  template <typename F>
  bool WaitUntilHeard(F heard, int ms) const {
    return WaitFor([&] { return heard(Samples()); }, ms);
  }
  // Ends the recording: its interleaved stereo samples (empty when nothing was recorded), and why
  // not in Problem().
  std::vector<float> Stop();
  const std::string& Problem() const { return problem_; }

 private:
  std::string file_;
  Child child_;
  bool running_ = false;
  bool joined_ = false;
  std::string problem_;
};

// Runs a command (a PipeWire tool) as a client of that PipeWire; its standard output.
std::string RunOn(const HeadlessPipeWire& pipewire, const std::string& command);

}  // namespace desktop
