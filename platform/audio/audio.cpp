// The audio facility over SDL2: the output device, sound loading and conversion, playbacks.
#include "audio/audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// A converted sound larger than this is refused (its size is known before it is made).
constexpr std::uint64_t kMaxConvertedBytes = std::uint64_t{1} << 30;
// Files larger than this are not read: their samples would be over the limit (a WAV file's
// samples are as large as its data or larger, Ogg Vorbis decodes to many times its size), short
// of a WAV file made mostly of chunks other than its data.
constexpr std::uint64_t kMaxFileBytes = kMaxDecodedBytes + (std::uint64_t{1} << 24);
// Conversion works through the samples in pieces of this many frames.
constexpr std::size_t kConvertChunkFrames = 4096;
constexpr std::size_t kSilenceChunkFrames = 256;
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

void Callback(void* userdata, Uint8* stream, int len) {
  static_cast<Mixer*>(userdata)->Mix(reinterpret_cast<float*>(stream),
                                     len / static_cast<int>(2 * sizeof(float)));
}

void ShutdownAtExit() { Shutdown(); }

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

// Converted samples: interleaved stereo float frames.
struct Converted {
  std::unique_ptr<float[]> samples;
  std::size_t frames = 0;
};

// Moves what the stream has converted so far into `out`, up to the room left there.
bool Drain(SDL_AudioStream* stream, float* out, std::size_t capacity, std::size_t* filled) {
  const int available = SDL_AudioStreamAvailable(stream);
  if (available < 0) return false;
  const std::size_t room = (capacity - *filled) * sizeof(float);
  const std::size_t take = std::min(static_cast<std::size_t>(available), room);
  if (take == 0) return true;
  const int got = SDL_AudioStreamGet(stream, out + *filled, static_cast<int>(take));
  if (got < 0) return false;
  *filled += static_cast<std::size_t>(got) / sizeof(float);
  return true;
}

// Converts decoded samples to the output's rate and layout with SDL's own converter, straight
// into a buffer of the converted sound's exact size.
std::optional<Converted> Convert(const Decoded& decoded, int rate) {
  const std::uint64_t frames = decoded.Frames();
  const std::uint64_t inRate = static_cast<std::uint64_t>(decoded.rate);
  // The converted length, known before anything is converted; too large a sound is refused here.
  const std::uint64_t outFrames = (frames * static_cast<std::uint64_t>(rate) + inRate - 1) / inRate;
  if (outFrames > kMaxConvertedBytes / (2 * sizeof(float))) return std::nullopt;

  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(decoded.channels),
                                               decoded.rate, AUDIO_F32SYS, 2, rate);
  if (stream == nullptr) return std::nullopt;
  const std::size_t capacity = static_cast<std::size_t>(outFrames) * 2;
  Converted out{std::make_unique_for_overwrite<float[]>(capacity), 0};
  std::size_t filled = 0;
  bool ok = true;
  const std::int16_t* src = decoded.samples.data();
  const std::size_t channels = static_cast<std::size_t>(decoded.channels);
  // Pieces small enough that none makes much more than kConvertChunkFrames frames of output,
  // however far the rate goes up.
  const std::size_t piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      kConvertChunkFrames * inRate / static_cast<std::uint64_t>(rate), 1, kConvertChunkFrames));
  for (std::size_t done = 0; ok && done < frames;) {
    const std::size_t n = std::min<std::size_t>(piece, frames - done);
    ok = SDL_AudioStreamPut(stream, src + done * channels,
                            static_cast<int>(n * channels * sizeof(std::int16_t))) == 0 &&
         Drain(stream, out.samples.get(), capacity, &filled);
    done += n;
  }
  // SDL's resampler keeps the last few hundred input frames back as look-ahead, and a flush does
  // not let them out: silence is fed after the sound until its end has come through; what comes
  // after the sound's own length is not taken. (Without resampling nothing is held back.)
  const std::size_t silenceFrames = std::min(piece, kSilenceChunkFrames);
  const std::vector<std::int16_t> silence(silenceFrames * channels, 0);
  const std::uint64_t maxSilence =
      4 * (512 * (inRate / static_cast<std::uint64_t>(rate) + 1)) + 4096;
  for (std::uint64_t fed = 0; ok && filled < capacity && fed < maxSilence; fed += silenceFrames) {
    ok = SDL_AudioStreamPut(stream, silence.data(),
                            static_cast<int>(silence.size() * sizeof(std::int16_t))) == 0 &&
         Drain(stream, out.samples.get(), capacity, &filled);
  }
  if (ok && filled < capacity) {
    ok = SDL_AudioStreamFlush(stream) == 0 && Drain(stream, out.samples.get(), capacity, &filled);
  }
  SDL_FreeAudioStream(stream);
  if (!ok) return std::nullopt;
  out.frames = filled / 2;
  return out;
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
  if (!exitHookRegistered) exitHookRegistered = std::at_quick_exit(ShutdownAtExit) == 0;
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
std::size_t PlaybacksInFlight() { return mixer ? mixer->InFlight() : 0; }

}  // namespace audio
