// btrx-wasapi-reference: the smallest event-driven WASAPI client, the reference that
// strike-to-sink-windows.sh measures the player against. A window titled "WASAPI reference";
// any key pressed on it starts a click (240 frames at 0.8, as the benchmark's red voice) in the
// very next period the engine asks for. Shared mode at the mix format, the engine's default
// period, one period written per event; the thread registered with MMCSS as "Pro Audio".
//   btrx-wasapi-reference.exe
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "key_window_win32.h"

namespace {

constexpr int kClickFrames = 240;
constexpr float kClickLevel = 0.8f;

std::atomic<bool> struck{false};
std::atomic<bool> ending{false};

DWORD WINAPI Play(void*) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  WAVEFORMATEX* format = nullptr;
  const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&devices))) ||
      FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
      FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(&client))) ||
      FAILED(client->GetMixFormat(&format)) ||
      FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0,
                                format, nullptr)) ||
      FAILED(client->SetEventHandle(event)) ||
      FAILED(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)))) {
    std::fprintf(stderr, "btrx-wasapi-reference: no output\n");
    ExitProcess(1);
  }
  REFERENCE_TIME period100ns = 0, minimum = 0;
  client->GetDevicePeriod(&period100ns, &minimum);
  UINT32 bufferFrames = 0;
  client->GetBufferSize(&bufferFrames);
  const UINT32 period =
      std::min<UINT32>(bufferFrames, static_cast<UINT32>(period100ns * format->nSamplesPerSec / 10000000));
  const int channels = format->nChannels;
  std::printf("reference: %lu Hz, %d channels, period %u frames, buffer %u frames\n",
              format->nSamplesPerSec, channels, period, bufferFrames);
  std::fflush(stdout);
  DWORD task = 0;
  AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
  BYTE* data = nullptr;
  if (SUCCEEDED(render->GetBuffer(period, &data))) render->ReleaseBuffer(period, AUDCLNT_BUFFERFLAGS_SILENT);
  client->Start();
  int clickLeft = 0;
  while (!ending.load()) {
    if (WaitForSingleObject(event, 200) != WAIT_OBJECT_0) continue;
    UINT32 padding = 0;
    if (FAILED(client->GetCurrentPadding(&padding))) break;
    const UINT32 frames = std::min(period, bufferFrames - padding);
    if (frames == 0 || FAILED(render->GetBuffer(frames, &data))) continue;
    if (struck.exchange(false)) clickLeft = kClickFrames;
    auto* out = reinterpret_cast<float*>(data);
    for (UINT32 f = 0; f < frames; ++f) {
      const float v = clickLeft > 0 ? kClickLevel : 0.0f;
      if (clickLeft > 0) --clickLeft;
      for (int c = 0; c < channels; ++c) out[f * channels + c] = v;
    }
    render->ReleaseBuffer(frames, 0);
  }
  client->Stop();
  return 0;
}

}  // namespace

int main() {
  const HANDLE player = CreateThread(nullptr, 0, Play, nullptr, 0, nullptr);
  const int status =
      keywindow::Run(L"BtrxWasapiReference", L"WASAPI reference", [] { struck.store(true); });
  ending.store(true);
  WaitForSingleObject(player, 1000);
  return status;
}
