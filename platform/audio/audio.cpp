// The audio facility over SDL2: the output device, sound loading and conversion, playbacks.
#include "audio/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "audio/decode.h"
#include "audio/mixer.h"

namespace audio {
namespace {

std::atomic<std::size_t> liveSounds{0};

}  // namespace

// Samples ready to play: interleaved stereo float frames at the output's rate.
class Sound {
 public:
  explicit Sound(std::vector<float> samples) : samples_(std::move(samples)) { ++liveSounds; }
  ~Sound() { --liveSounds; }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  const float* Data() const { return samples_.data(); }
  std::size_t Frames() const { return samples_.size() / 2; }

 private:
  const std::vector<float> samples_;
};

namespace {

constexpr int kFallbackRate = 48000;
constexpr Uint16 kBufferFrames = 128;
// A converted sound larger than this is refused (its size is known before it is made).
constexpr std::uint64_t kMaxConvertedBytes = std::uint64_t{1} << 30;
// A file larger than this cannot decode to an acceptable sound of either kind; it is not read.
constexpr std::uint64_t kMaxFileBytes = kMaxDecodedBytes + (std::uint64_t{1} << 24);
// Conversion works through the samples in pieces of this many frames.
constexpr std::size_t kConvertChunkFrames = 1 << 16;

bool initialised = false;
bool subsystemUp = false;
bool outputTried = false;
SDL_AudioDeviceID device = 0;
int outputRate = kFallbackRate;
// Created with the device and never destroyed: the audio thread may use it until the process ends.
Mixer* mixer = nullptr;

// Every playback in flight holds its sound here, by the id the mixer reports back when it ends.
std::vector<SoundHandle> playing;
std::vector<std::uint32_t> freeIds;

void Callback(void* userdata, Uint8* stream, int len) {
  static_cast<Mixer*>(userdata)->Mix(reinterpret_cast<float*>(stream),
                                     len / static_cast<int>(2 * sizeof(float)));
}

void ShutdownAtExit() { Shutdown(); }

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

// The whole content of a regular file. Anything else (a directory, a FIFO, a device) is refused
// without blocking on it.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;  // the file shrank meanwhile: what was there is the content
      got += static_cast<std::size_t>(n);
    }
    if (!failed) {
      bytes.resize(got);
      result = std::move(bytes);
    }
  }
  close(fd);
  return result;
}

// Drains whatever the stream has converted so far onto the end of `out`.
bool Drain(SDL_AudioStream* stream, std::vector<float>& out) {
  const int available = SDL_AudioStreamAvailable(stream);
  if (available <= 0) return available == 0;
  const std::size_t old = out.size();
  if ((old * sizeof(float) + static_cast<std::size_t>(available)) > kMaxConvertedBytes) return false;
  out.resize(old + static_cast<std::size_t>(available) / sizeof(float));
  const int got = SDL_AudioStreamGet(stream, out.data() + old, available);
  if (got < 0) return false;
  out.resize(old + static_cast<std::size_t>(got) / sizeof(float));
  return true;
}

// Converts decoded samples to the output's rate and layout with SDL's own converter.
std::optional<std::vector<float>> Convert(const Decoded& decoded, int rate) {
  const std::uint64_t frames = decoded.Frames();
  // Estimated size of the result, refused before anything is converted when it is too large.
  const std::uint64_t estimate =
      frames * static_cast<std::uint64_t>(rate) / static_cast<std::uint64_t>(decoded.rate) + 1;
  if (estimate > kMaxConvertedBytes / (2 * sizeof(float))) return std::nullopt;

  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(decoded.channels),
                                               decoded.rate, AUDIO_F32SYS, 2, rate);
  if (stream == nullptr) return std::nullopt;
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(estimate) * 2 + 64);
  bool ok = true;
  const std::int16_t* src = decoded.samples.data();
  const std::size_t channels = static_cast<std::size_t>(decoded.channels);
  for (std::size_t done = 0; ok && done < frames;) {
    const std::size_t n = std::min<std::size_t>(kConvertChunkFrames, frames - done);
    ok = SDL_AudioStreamPut(stream, src + done * channels,
                            static_cast<int>(n * channels * sizeof(std::int16_t))) == 0 &&
         Drain(stream, out);
    done += n;
  }
  ok = ok && SDL_AudioStreamFlush(stream) == 0 && Drain(stream, out);
  SDL_FreeAudioStream(stream);
  if (!ok) return std::nullopt;
  out.resize(out.size() & ~std::size_t{1});  // whole stereo frames
  return out;
}

}  // namespace

void Init() {
  if (initialised) return;
  initialised = true;
  // SDL would otherwise take over SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  subsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  std::at_quick_exit(ShutdownAtExit);
}

void Shutdown() {
  if (device != 0) {
    SDL_CloseAudioDevice(device);
    device = 0;
  }
  if (subsystemUp) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemUp = false;
  }
}

SoundHandle LoadSound(const std::string& path) {
  CollectFinished();
  Init();
  const auto bytes = ReadRegularFile(path);
  if (!bytes) return {};
  const auto decoded = DecodeByContent(bytes->data(), bytes->size());
  if (!decoded) return {};
  OpenOutput();
  auto samples = Convert(*decoded, outputRate);
  if (!samples) return {};
  return std::make_shared<const Sound>(std::move(*samples));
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
std::size_t PlaybacksInFlight() { return mixer ? mixer->InFlight() : 0; }

}  // namespace audio
