// The audio facility over SDL2: the output device, sound loading and conversion, playbacks.
#include "audio/audio.h"

#include <SDL.h>
#ifdef __linux__
#include <dlfcn.h>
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
#include "audio/sound_file.h"
#include "fs/quick_exit.h"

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
constexpr Uint16 kBufferFrames = 128;
// Allocations up to this size come from the heap, which keeps up to kKeptFreeBytes of freed
// memory (see Init).
constexpr int kKeptAllocationBytes = 64 << 20;
constexpr int kKeptFreeBytes = 256 << 20;

bool initialised = false;
bool subsystemUp = false;
bool outputTried = false;
SDL_AudioDeviceID device = 0;
int outputRate = kFallbackRate;
// Created with the device; destroyed only after the device is closed.
Mixer* mixer = nullptr;

// Every playback in flight holds its sound here, by the id the mixer reports back when it ends.
std::vector<SoundHandle> playing;
std::vector<std::uint32_t> freeIds;

// Output frames mixed since the device opened; counted once a buffer is complete.
std::atomic<std::uint64_t> framesMixed{0};

void Callback(void* userdata, Uint8* stream, int len) {
  const int frames = len / static_cast<int>(2 * sizeof(float));
  static_cast<Mixer*>(userdata)->Mix(reinterpret_cast<float*>(stream), frames);
  framesMixed.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

void ShutdownAtExit() { Shutdown(); }

// ALSA, when SDL uses it, writes its own complaints to standard error (no card, no default PCM).
// A missing output is not to be reported, so its messages are silenced, when it is loaded at all.
extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
#ifdef __linux__
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))) {
    set(SilentAlsaError);
  }
#endif
}

// Opens the default output as float stereo at the device's own rate, once.
void OpenOutput() {
  if (outputTried) return;
  outputTried = true;
  if (!subsystemUp) return;

  int rate = kFallbackRate;
  SDL_AudioSpec preferred{};
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0) {
    rate = preferred.freq;
  }
  auto* newMixer = new Mixer();
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = Callback;
  want.userdata = newMixer;
  SDL_AudioSpec have{};
  framesMixed.store(0);
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0 || have.freq <= 0) {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    delete newMixer;
    return;
  }
  mixer = newMixer;
  outputRate = have.freq;
  SDL_PauseAudioDevice(device, 0);
}

}  // namespace

void Init() {
  if (initialised) return;
  initialised = true;
  // SDL would otherwise take over SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef __GLIBC__
  // Sounds are large and come and go a set at a time. Memory freed with one set stays with the
  // process (up to these limits) for the next set to reuse, instead of going back to the system
  // and being handed out again as fresh pages, whose faulting and clearing can cost more than
  // decoding and converting the set itself.
  mallopt(M_MMAP_THRESHOLD, kKeptAllocationBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
  SilenceAlsa();
  subsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  SilenceAlsa();  // in case SDL loaded it only now
  static bool exitHookRegistered = false;
  if (!exitHookRegistered) exitHookRegistered = fs::AtQuickExit(ShutdownAtExit) == 0;
}

void Shutdown() {
  if (device != 0) {
    // Once closed, the device's thread has stopped and will not call the mixer again.
    SDL_CloseAudioDevice(device);
    device = 0;
  }
  if (subsystemUp) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemUp = false;
  }
  // Playbacks still in flight are let go with the mixer; the next Init starts afresh.
  delete mixer;
  mixer = nullptr;
  playing.clear();
  freeIds.clear();
  initialised = false;
  outputTried = false;
  outputRate = kFallbackRate;
}

SoundHandle LoadSound(const std::string& path) {
  CollectFinished();
  Init();
  std::optional<Decoded> decoded;
  {
    // The file's bytes go as soon as they are decoded.
    const auto bytes = ReadRegularFile(path);
    if (!bytes) return {};
    decoded = DecodeByContent(bytes->data(), bytes->size());
  }
  if (!decoded) return {};
  OpenOutput();
  auto converted = Convert(*decoded, outputRate);
  if (!converted) return {};
  return std::make_shared<const Sound>(std::move(converted->samples), converted->frames);
}

void PlaySound(const SoundHandle& sound) {
  CollectFinished();
  if (!sound || device == 0 || mixer == nullptr || sound->Frames() == 0) return;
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
bool OutputOpen() { return device != 0; }
std::uint64_t FramesMixed() { return framesMixed.load(std::memory_order_relaxed); }
std::size_t PlaybacksInFlight() { return mixer ? mixer->InFlight() : 0; }

}  // namespace audio
