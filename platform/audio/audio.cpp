// The audio facility over SDL2: the output device, sound loading and conversion, playbacks.
#include "audio/audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/sound_file.h"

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

// However the process ends (quick_exit, exit from a library, a return from main), the output
// stops before anything is freed: the exit-time destructors free the bank's sounds, which the
// audio thread would otherwise go on mixing. Pausing waits only for a mix in progress, never for
// the output itself, so a stalled output (a device or file that takes nothing) cannot hold up the
// end; the device is not closed, which would wait for the output's thread.
void StopAtExit() {
  if (device != 0) SDL_PauseAudioDevice(device, 1);
}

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

// ALSA, when SDL uses it, writes its own complaints to standard error (no card, no default PCM).
// A missing output is not to be reported, so its messages are silenced, when it is loaded at all.
extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))) {
    set(SilentAlsaError);
  }
}

// sndio, when SDL uses it, writes "couldn't open play stream" to standard error when it finds no
// device, and has no handler to turn that off: while SDL opens a device through it, standard
// error points at /dev/null.
class QuietSndio {
 public:
  QuietSndio() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "sndio") != 0) return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, 2);
    close(null);
  }
  ~QuietSndio() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }
  QuietSndio(const QuietSndio&) = delete;
  QuietSndio& operator=(const QuietSndio&) = delete;

 private:
  int saved_ = -1;
};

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
  {
    const QuietSndio quiet;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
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
  if (!exitHookRegistered) {
    exitHookRegistered = std::at_quick_exit(StopAtExit) == 0 && std::atexit(StopAtExit) == 0;
  }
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
