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
#include <system_error>
#include <thread>
#include <vector>

#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/prepare.h"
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
  Sound(std::unique_ptr<float[]> samples, std::size_t frames, int rate)
      : samples_(std::move(samples)), frames_(frames), rate_(rate) {
    ++liveSounds;
  }
  ~Sound() { --liveSounds; }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  const float* Data() const { return samples_.get(); }
  std::size_t Frames() const { return frames_; }
  int Rate() const { return rate_; }

 private:
  const std::unique_ptr<float[]> samples_;
  const std::size_t frames_;
  const int rate_;
};

namespace {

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
// While a lost output is looked for again: the search, and the mixer its output will play.
OutputSearch* search = nullptr;
Mixer* searchMixer = nullptr;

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

// Runs work(0) ... work(count - 1), each once, on the calling thread and as many helper threads as
// the machine has further cores (none when a helper cannot be started).
template <typename Work>
void OnEveryCore(std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> helpers;
  for (std::size_t h = 1; h < std::min(cores, count); ++h) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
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

// Ends a search for an output, and lets go of what it found and was not taken.
void EndSearch() {
  if (search == nullptr) return;
  EndOutputSearch(search);
  search = nullptr;
  delete searchMixer;
  searchMixer = nullptr;
}

// A server that went away leaves the program silent: its output is dropped with its playbacks,
// and the native outputs are looked for again off this thread until one answers. The output
// found is taken here, at its own rate: sounds loaded for another rate stay silent until they
// are loaded again (see SoundRate).
void KeepOutput() {
  if (output != nullptr && !output->alive()) {
    CloseOutput();
    searchMixer = new Mixer();
    search = StartOutputSearch(OutputTarget{searchMixer, &framesMixed});
  }
  if (search == nullptr) return;
  int rate = kFallbackRate;
  std::string trail;
  const OutputOps* found = FoundOutput(search, &rate, &trail);
  if (found == nullptr) return;
  output = found;
  mixer = searchMixer;
  searchMixer = nullptr;
  mixer->SetRate(rate);
  outputRate = rate;
  outputTrail = trail;
  EndSearch();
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
  mixer->SetRate(rate);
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
  EndSearch();
  CloseOutput();
  outputTrail.clear();
  initialised = false;
  outputTried = false;
  outputRate = kFallbackRate;
}

SoundHandle LoadSound(const std::string& path) { return LoadSounds({path}).front(); }

std::vector<SoundHandle> LoadSounds(const std::vector<std::string>& paths) {
  CollectFinished();
  Init();
  const std::size_t count = paths.size();
  std::vector<SoundHandle> sounds(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const auto now = IdentifyRegularFile(paths[i])) sounds[i] = Alive(*now);
  }
  // Read and decode; then the output is chosen, the first time a sound decodes, for its rate;
  // then convert. Each step takes every file side by side.
  std::vector<std::optional<DecodedFile>> decoded(count);
  OnEveryCore(count, [&](std::size_t i) {
    if (!sounds[i]) decoded[i] = ReadSound(paths[i]);
  });
  if (std::any_of(decoded.begin(), decoded.end(), [](const auto& d) { return d.has_value(); })) {
    OpenOutput();
  }
  std::vector<std::optional<Converted>> converted(count);
  std::vector<FileIdentity> files(count);
  OnEveryCore(count, [&](std::size_t i) {
    if (!decoded[i]) return;
    files[i] = decoded[i]->file;
    converted[i] = Convert(decoded[i]->decoded, outputRate);
    decoded[i].reset();  // the decoded samples go as soon as they are converted
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (!converted[i]) continue;
    // The same file named twice gives one sound.
    if ((sounds[i] = Alive(files[i]))) continue;
    sounds[i] = std::make_shared<const Sound>(std::move(converted[i]->samples),
                                              converted[i]->frames, outputRate);
    Remember(files[i], sounds[i]);
  }
  return sounds;
}

void PlaySound(const SoundHandle& sound) {
  CollectFinished();
  if (!sound || output == nullptr || mixer == nullptr || sound->Frames() == 0) return;
  // Made for another output's rate, it would sound at the wrong pitch and speed.
  if (sound->Rate() != outputRate) return;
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
  KeepOutput();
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

int SoundRate(const SoundHandle& sound) { return sound ? sound->Rate() : 0; }

int OutputRate() { return outputRate; }
bool OutputOpen() { return output != nullptr && output->alive(); }
std::string OutputName() { return output != nullptr ? output->name : ""; }
std::string OutputTrail() { return outputTrail; }
std::uint64_t FramesMixed() { return framesMixed.load(std::memory_order_relaxed); }
std::size_t PlaybacksInFlight() { return mixer ? mixer->InFlight() : 0; }

}  // namespace audio
