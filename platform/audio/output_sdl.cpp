// The SDL2 output: the fallback on every system, and the output on systems without the native
// ones. SDL's own audio thread calls back for each buffer.
#include <SDL.h>
#if defined(__unix__)
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "audio/output.h"

namespace audio {
namespace {

// Everything of one open device, made anew by Open and let go by Close.
struct State {
  bool subsystemUp = false;
  SDL_AudioDeviceID device = 0;
  OutputTarget target;
};
std::optional<State> state;

constexpr int kDummyBufferFrames = 1024;

void Callback(void* userdata, Uint8* stream, int len) {
  CallbackBegins();
  const int frames = len / static_cast<int>(2 * sizeof(float));
  RenderOutput(*static_cast<const OutputTarget*>(userdata), reinterpret_cast<float*>(stream),
               frames);
  CallbackEnds();
}

// ALSA, when SDL uses it, writes its own complaints to standard error (no card, no default PCM).
// A missing output is not to be reported, so its messages are silenced, when it is loaded at all.
extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
#if defined(__unix__)
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))) {
    set(SilentAlsaError);
  }
#endif
}

// sndio, when SDL uses it, writes "couldn't open play stream" to standard error when it finds no
// device, and has no handler to turn that off: while SDL opens a device through it, standard
// error points at /dev/null.
class QuietSndio {
 public:
  QuietSndio() {
#if defined(__unix__)
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "sndio") != 0) return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, 2);
    close(null);
#endif
  }
  ~QuietSndio() {
#if defined(__unix__)
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
#endif
  }
  QuietSndio(const QuietSndio&) = delete;
  QuietSndio& operator=(const QuietSndio&) = delete;

 private:
  [[maybe_unused]] int saved_ = -1;
};

// Left to itself, SDL tries its drivers in its own order. Where the native PipeWire output has
// been tried already, SDL's pipewire driver is left out: it would fail the same way, or hang in
// the open when PipeWire has no audio sink.
void ChooseSdlDrivers() {
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  if ((asked != nullptr && *asked != '\0') || PipeWireOutput() == nullptr) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    // disk and dummy are SDL's drivers on demand only; pipewire, see above.
    if (name == "pipewire" || name == "disk" || name == "dummy") continue;
    if (!drivers.empty()) drivers += ",";
    drivers += name;
  }
  SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
}

void Close() {
  if (!state) return;
  // Once closed, the device's thread has stopped and will not call the mixer again.
  if (state->device != 0) SDL_CloseAudioDevice(state->device);
  if (state->subsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  state.reset();
}

// Opens the default output as float stereo at the device's own rate.
bool Open(const OutputTarget& target, int* rate, std::string* note) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  ChooseSdlDrivers();
  SilenceAlsa();
  State& s = state.emplace();
  s.subsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  SilenceAlsa();  // in case SDL loaded it only now
  if (!s.subsystemUp) {
    state.reset();
    *note = "no driver";
    return false;
  }
  *note = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";

  int wantRate = kFallbackRate;
  SDL_AudioSpec preferred{};
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0) {
    wantRate = preferred.freq;
  }
  s.target = target;
  SDL_AudioSpec want{};
  want.freq = wantRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  // SDL's dummy driver plays to nowhere: nobody hears how late its buffer is, so it takes a long
  // one and its thread wakes some 47 times a second instead of 375.
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool toNowhere = driver != nullptr && std::strcmp(driver, "dummy") == 0;
  want.samples = static_cast<Uint16>(toNowhere ? kDummyBufferFrames : kBufferFrames);
  want.callback = Callback;
  want.userdata = &s.target;
  SDL_AudioSpec have{};
  {
    const QuietSndio quiet;
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (s.device == 0 || have.freq <= 0) {
    Close();
    *note += *note == "" ? "no device" : " (no device)";
    return false;
  }
  *rate = have.freq;
  SDL_PauseAudioDevice(s.device, 0);
  return true;
}

// SDL keeps a lost device's thread running on its own; the output stays as it is.
bool Alive() { return state.has_value(); }

const OutputOps kSdl{"sdl", Open, Close, Alive};

}  // namespace

const OutputOps* SdlOutput() { return &kSdl; }

}  // namespace audio
