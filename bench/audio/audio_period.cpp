// btrx-audio-period: what the Windows audio path gives on this machine. Prints the default output
// device's periods as WASAPI reports them, the buffer of a shared-mode stream opened as SDL opens
// it, IAudioClient3's shared-mode engine periods where the system has them; then opens the output
// through SDL as the audio facility does (float stereo at the device's rate, 128 frames asked) and
// prints what SDL obtained and how often it called back in one second.
//   btrx-audio-period.exe
#include <initguid.h>

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#define SDL_MAIN_HANDLED  // a plain main: SDL_main is not wanted
#include <SDL.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr double kHundredNsPerMs = 10000.0;

void ReportWasapi() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&devices))) ||
      FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
      FAILED(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(&client)))) {
    std::printf("WASAPI: no default output device\n");
  } else {
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    WAVEFORMATEX* mix = nullptr;
    client->GetMixFormat(&mix);
    const int rate = mix ? static_cast<int>(mix->nSamplesPerSec) : 0;
    if (SUCCEEDED(client->GetDevicePeriod(&defaultPeriod, &minimumPeriod))) {
      std::printf("WASAPI: mix format %d Hz, %d channels; device period default %.2f ms, minimum "
                  "%.2f ms\n",
                  rate, mix ? mix->nChannels : 0, defaultPeriod / kHundredNsPerMs,
                  minimumPeriod / kHundredNsPerMs);
    }
    // As SDL opens it: shared mode, event driven, the buffer duration left to the system.
    if (mix && SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                            AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, mix,
                                            nullptr))) {
      UINT32 frames = 0;
      REFERENCE_TIME latency = 0;
      client->GetBufferSize(&frames);
      client->GetStreamLatency(&latency);
      std::printf("WASAPI shared stream: buffer %u frames (%.2f ms), stream latency %.2f ms\n",
                  frames, rate ? 1000.0 * frames / rate : 0.0, latency / kHundredNsPerMs);
    }
    IAudioClient3* client3 = nullptr;
    if (mix && SUCCEEDED(client->QueryInterface(IID_IAudioClient3,
                                                reinterpret_cast<void**>(&client3)))) {
      UINT32 def = 0, fundamental = 0, minimum = 0, maximum = 0;
      if (SUCCEEDED(client3->GetSharedModeEnginePeriod(mix, &def, &fundamental, &minimum,
                                                       &maximum))) {
        std::printf("IAudioClient3: shared-mode engine period default %u, fundamental %u, minimum "
                    "%u, maximum %u frames\n",
                    def, fundamental, minimum, maximum);
      } else {
        std::printf("IAudioClient3: no shared-mode engine periods\n");
      }
      client3->Release();
    } else {
      std::printf("IAudioClient3: not offered\n");
    }
    CoTaskMemFree(mix);
  }
  if (client) client->Release();
  if (device) device->Release();
  if (devices) devices->Release();
  CoUninitialize();
}

std::atomic<int> callbacks{0};
std::atomic<int> firstLength{0};

void Callback(void*, Uint8* stream, int len) {
  SDL_memset(stream, 0, static_cast<std::size_t>(len));
  if (callbacks.fetch_add(1) == 0) firstLength.store(len);
}

}  // namespace

int main(int, char**) {
  ReportWasapi();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::printf("SDL: no audio: %s\n", SDL_GetError());
    return 0;
  }
  int rate = 48000;
  SDL_AudioSpec preferred{};
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0) {
    rate = preferred.freq;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 128;
  want.callback = Callback;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    std::printf("SDL (%s): the output does not open: %s\n", SDL_GetCurrentAudioDriver(),
                SDL_GetError());
    return 0;
  }
  SDL_PauseAudioDevice(device, 0);
  const Uint32 start = SDL_GetTicks();
  SDL_Delay(1000);
  const Uint32 elapsed = SDL_GetTicks() - start;
  SDL_CloseAudioDevice(device);
  const int frames = firstLength.load() / static_cast<int>(2 * sizeof(float));
  std::printf("SDL (%s): asked %d Hz, 128 frames; obtained %d Hz, %u frames (%.2f ms); callbacks "
              "of %d frames, %d in %u ms\n",
              SDL_GetCurrentAudioDriver(), rate, have.freq, have.samples,
              1000.0 * have.samples / have.freq, frames, callbacks.load(), elapsed);
  return 0;
}
