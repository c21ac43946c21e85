#pragma once
// A loaded sound as the facility holds it (audio.h's Sound): its samples, already converted to the
// output's rate and layout (interleaved stereo float frames), and the rate they were made for.
// Every sound alive is counted, for LiveSounds.
#include <atomic>
#include <cstddef>
#include <memory>

#include "audio/audio.h"

namespace audio {

class Sound {
 public:
  Sound(std::unique_ptr<float[]> samples, std::size_t frames, int rate)
      : samples_(std::move(samples)), frames_(frames), rate_(rate) {
    ++live;
  }
  ~Sound() { --live; }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  const float* Data() const { return samples_.get(); }
  std::size_t Frames() const { return frames_; }
  int Rate() const { return rate_; }

  // How many sounds exist.
  static inline std::atomic<std::size_t> live{0};

 private:
  const std::unique_ptr<float[]> samples_;
  const std::size_t frames_;
  const int rate_;
};

}  // namespace audio
