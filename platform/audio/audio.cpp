// The audio facility: sound loading and conversion, playbacks, and the chosen output.
#include "audio/audio.h"

#ifdef __linux__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/output.h"
#include "audio/sound_file.h"
#include "process/process.h"

namespace audio {
namespace {

std::atomic<std::size_t> liveSounds{0};

}  // namespace

// Samples ready to play: interleaved stereo float frames at the output's rate.
class Sound {
 public:
  Sound(std::unique_ptr<float[]> samples, std::size_t frames)
      : samples_(std::move(samples)), frames_(frames) {
    ++liveSounds;
  }
  ~Sound() { --liveSounds; }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  const float* Data() const { return samples_.get(); }
  std::size_t Frames() const { return frames_; }

 private:
  const std::unique_ptr<float[]> samples_;
  const std::size_t frames_;
};

namespace {

constexpr int kFallbackRate = 48000;
// Allocations up to this size come from the heap, which keeps up to kKeptFreeBytes of freed
// memory (see Init).
constexpr int kKeptAllocationBytes = 64 << 20;
constexpr int kKeptFreeBytes = 256 << 20;

bool initialised = false;
bool outputTried = false;
// The chosen output while it is open; null when none could be opened.
const OutputOps* output = nullptr;
std::string outputTrail;
int outputRate = kFallbackRate;
// Created with the output; destroyed only after the output is closed.
Mixer* mixer = nullptr;

// Every playback in flight holds its sound here, by the id the mixer reports back when it ends.
std::vector<SoundHandle> playing;
std::vector<std::uint32_t> freeIds;

// Output frames mixed since the device opened; counted once a buffer is complete.
std::atomic<std::uint64_t> framesMixed{0};

// However the process ends (quick_exit, exit from a library, a return from main), mixing stops
// before anything is freed: the exit-time destructors free the bank's sounds, which the audio
// thread would otherwise go on mixing. This waits only for a mix in progress, never for the
// output itself, so a stalled output (a device or file that takes nothing) cannot hold up the
// end; the output is not closed, which would wait for its thread.
void StopAtExit() { StopMixingForGood(); }

// Sounds that may be alive, by the file they were decoded from: a sound still held (by the bank or
// a playback) is reused for the same unchanged file instead of being decoded again.
struct Remembered {
  FileIdentity file;
  int rate;
  std::weak_ptr<const Sound> sound;
};
std::vector<Remembered> remembered;

SoundHandle Alive(const FileIdentity& file) {
  for (const Remembered& r : remembered) {
    if (r.file == file && r.rate == outputRate) {
      if (SoundHandle sound = r.sound.lock()) return sound;
    }
  }
  return {};
}

void Remember(const FileIdentity& file, const SoundHandle& sound) {
  std::erase_if(remembered, [](const Remembered& r) { return r.sound.expired(); });
  remembered.push_back(Remembered{file, outputRate, sound});
}

// Closes the output and lets go of every playback with the mixer.
void CloseOutput() {
  // Once closed, the output's thread has stopped and will not call the mixer again.
  if (output != nullptr) output->close();
  output = nullptr;
  delete mixer;
  mixer = nullptr;
  playing.clear();
  freeIds.clear();
}

// A server that went away leaves the program silent, as if no output had opened; it is not
// joined again (sounds stay converted to the rate they were loaded at).
void DropLostOutput() {
  if (output != nullptr && !output->alive()) CloseOutput();
}

// Chooses and opens the output, float stereo at its own rate, once.
void OpenOutput() {
  if (outputTried) return;
  outputTried = true;
  auto* newMixer = new Mixer();
  framesMixed.store(0);
  int rate = kFallbackRate;
  output = ChooseOutput(OutputTarget{newMixer, &framesMixed}, &rate, &outputTrail);
  if (output == nullptr) {
    delete newMixer;
    return;
  }
  mixer = newMixer;
  outputRate = rate;
}

}  // namespace

void Init() {
  if (initialised) return;
  initialised = true;
#ifdef __GLIBC__
  // Sounds are large and come and go a set at a time. Memory freed with one set stays with the
  // process (up to these limits) for the next set to reuse, instead of going back to the system
  // and being handed out again as fresh pages, whose faulting and clearing can cost more than
  // decoding and converting the set itself.
  mallopt(M_MMAP_THRESHOLD, kKeptAllocationBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
  static bool exitHookRegistered = false;
  if (!exitHookRegistered) {
    exitHookRegistered = process::AtQuickExit(StopAtExit) == 0 && std::atexit(StopAtExit) == 0;
  }
}

void Shutdown() {
  // Playbacks still in flight are let go with the mixer; the next Init starts afresh.
  CloseOutput();
  outputTrail.clear();
  initialised = false;
  outputTried = false;
  outputRate = kFallbackRate;
}

SoundHandle LoadSound(const std::string& path) {
  CollectFinished();
  Init();
  if (const auto now = IdentifyRegularFile(path)) {
    if (SoundHandle sound = Alive(*now)) return sound;
  }
  FileIdentity file;
  std::optional<Decoded> decoded;
  {
    // The file's bytes go as soon as they are decoded.
    const auto bytes = ReadRegularFile(path, &file);
    if (!bytes) return {};
    decoded = DecodeByContent(bytes->data(), bytes->size());
  }
  if (!decoded) return {};
  OpenOutput();
  auto converted = Convert(*decoded, outputRate);
  if (!converted) return {};
  auto sound = std::make_shared<const Sound>(std::move(converted->samples), converted->frames);
  Remember(file, sound);
  return sound;
}

void PlaySound(const SoundHandle& sound) {
  CollectFinished();
  if (!sound || output == nullptr || mixer == nullptr || sound->Frames() == 0) return;
  std::uint32_t id;
  if (!freeIds.empty()) {
    id = freeIds.back();
    freeIds.pop_back();
  } else {
    id = static_cast<std::uint32_t>(playing.size());
    playing.emplace_back();
  }
  playing[id] = sound;
  mixer->Start(sound->Data(), sound->Frames(), id);
}

void CollectFinished() {
  DropLostOutput();
  if (mixer == nullptr) return;
  std::uint32_t id;
  while (mixer->NextFinished(&id)) {
    playing[id].reset();  // the last holder of a released sound frees it here
    freeIds.push_back(id);
  }
}

std::size_t LiveSounds() { return liveSounds.load(); }

SoundSamples Samples(const SoundHandle& sound) {
  if (!sound) return {};
  return SoundSamples{sound->Data(), sound->Frames()};
}

int OutputRate() { return outputRate; }
bool OutputOpen() { return output != nullptr && output->alive(); }
std::string OutputName() { return output != nullptr ? output->name : ""; }
std::string OutputTrail() { return outputTrail; }
std::uint64_t FramesMixed() { return framesMixed.load(std::memory_order_relaxed); }
std::size_t PlaybacksInFlight() { return mixer ? mixer->InFlight() : 0; }

}  // namespace audio
