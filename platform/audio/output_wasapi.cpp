// The native WASAPI output (Windows): one shared-mode, event-driven stream on the default output
// device, float at the mix format's own rate and channel count. Where the engine tells its
// periods (IAudioClient3, Windows 10 and later) the stream asks for the smallest one; elsewhere it
// opens the older way, at the engine's default period. Each time the engine signals the stream's
// event, its thread (registered with MMCSS as "Pro Audio") mixes one period straight into the
// engine's buffer.
//
// The stream is made, run and taken down by its own thread, in the COM apartment of its own; the
// program's thread only starts it, waits (within the probe's budget) for it to open, and stops
// it. When the default device changes or the device goes away, the output reports itself lost
// (Alive turns false); the facility then closes it, and a new open finds the new default device.
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine_period.h"
#include "audio/open_attempt.h"
#include "audio/output.h"

namespace audio {
namespace {

constexpr double kHundredNsPerSecond = 1e7;
// How long the program's thread waits for the stream to open, at least. The system's own audio
// stack answers or fails, so this only keeps a hung audio service from holding the program; but
// its first opening in a process can take a second (under wine on a busy machine: 0.8 s to load
// the audio driver and reach the sound server, 0.2 s more to set up the stream), longer than the
// probe budget of a server that may be missing.
constexpr int kSystemWaitMs = 3000;
// No event for this long: the stream is asked whether its device is still there.
constexpr DWORD kQuietCheckMs = 200;
// No event for this long, though the device answers: the engine has stopped, the output is lost.
constexpr int kQuietLostMs = 2000;

// The float sample format (KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) of an extensible wave format.
constexpr GUID kFloatSubtype = {0x00000003, 0x0000, 0x0010,
                                {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

template <typename T>
void Release(T** p) {
  if (*p != nullptr) (*p)->Release();
  *p = nullptr;
}

// Told by the system, on a thread of its own, when the default output device changes: it only
// marks the output lost, and tells the program.
class DefaultDeviceWatch final : public IMMNotificationClient {
 public:
  explicit DefaultDeviceWatch(std::atomic<bool>* changed) : changed_(changed) {}

  // Its lifetime is the stream's, which unregisters it before going: no counting.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
      *object = static_cast<IMMNotificationClient*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
    if (flow == eRender && role == eConsole && !changed_->exchange(true)) OutputChanged();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
    return S_OK;
  }

 private:
  std::atomic<bool>* changed_;
};

// One stream, shared by its thread and the program's thread.
struct Stream {
  explicit Stream(const OutputTarget& t)
      : target(t), stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Stream() {
    if (stop != nullptr) CloseHandle(stop);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  const OutputTarget target;
  const HANDLE stop;  // set by Close
  std::atomic<bool> lost{false};
  DefaultDeviceWatch watch{&lost};

  // The opening, told to the program's thread.
  OpenAttempt opening;
};

// What the stream's thread holds of the system.
struct Device {
  IMMDeviceEnumerator* devices = nullptr;
  bool watching = false;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  WAVEFORMATEX* format = nullptr;
  HANDLE event = nullptr;
  UINT32 periodFrames = 0;
  UINT32 bufferFrames = 0;
  int channels = 0;
  bool started = false;
  // The mix in stereo, for devices with another channel count.
  std::vector<float> stereo;
};

bool IsFloat32(const WAVEFORMATEX& f) {
  if (f.wBitsPerSample != 32) return false;
  if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE || f.cbSize < 22) return false;
  return reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat == kFloatSubtype;
}

bool Activate(Device* d) {
  return SUCCEEDED(d->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                       reinterpret_cast<void**>(&d->client)));
}

// The engine's smallest period through IAudioClient3; false when the system offers none (wine,
// Windows before 10) or refuses it.
bool InitializeAtSmallestPeriod(Device* d) {
  IAudioClient3* client3 = nullptr;
  if (FAILED(d->client->QueryInterface(__uuidof(IAudioClient3),
                                       reinterpret_cast<void**>(&client3)))) {
    return false;
  }
  EnginePeriods engine;
  HRESULT hr = client3->GetSharedModeEnginePeriod(d->format, &engine.defaultFrames,
                                                  &engine.fundamentalFrames, &engine.minFrames,
                                                  &engine.maxFrames);
  UINT32 period = SUCCEEDED(hr) ? ChooseEnginePeriod(engine) : 0;
  hr = E_FAIL;
  if (period != 0) {
    hr = client3->InitializeSharedAudioStream(AUDCLNT_STREAMFLAGS_EVENTCALLBACK, period, d->format,
                                              nullptr);
  }
  if (hr == AUDCLNT_E_ENGINE_PERIODICITY_LOCKED) {
    // Another client holds the engine at its own period: only that one is accepted.
    WAVEFORMATEX* current = nullptr;
    if (SUCCEEDED(client3->GetCurrentSharedModeEnginePeriod(&current, &engine.lockedFrames))) {
      CoTaskMemFree(current);
      period = ChooseEnginePeriod(engine);
      hr = client3->InitializeSharedAudioStream(AUDCLNT_STREAMFLAGS_EVENTCALLBACK, period,
                                                d->format, nullptr);
    }
  }
  Release(&client3);
  if (FAILED(hr)) return false;
  d->periodFrames = period;
  return true;
}

// The older way: the engine's default period.
bool InitializeAtDefaultPeriod(Device* d) {
  if (FAILED(d->client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0,
                                   0, d->format, nullptr))) {
    return false;
  }
  REFERENCE_TIME defaultPeriod = 0;
  REFERENCE_TIME minimumPeriod = 0;
  if (FAILED(d->client->GetDevicePeriod(&defaultPeriod, &minimumPeriod))) return false;
  d->periodFrames = static_cast<UINT32>(
      static_cast<double>(defaultPeriod) * d->format->nSamplesPerSec / kHundredNsPerSecond + 0.5);
  return d->periodFrames > 0;
}

// Opens and starts the default device's stream; `why` receives the reason when it cannot.
bool OpenDevice(Stream* s, Device* d, std::string* why) {
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(&d->devices)))) {
    *why = "no audio service";
    return false;
  }
  // Watched before the default device is asked for, so that no change in between is missed.
  d->watching = SUCCEEDED(d->devices->RegisterEndpointNotificationCallback(&s->watch));
  if (FAILED(d->devices->GetDefaultAudioEndpoint(eRender, eConsole, &d->device)) || !Activate(d)) {
    *why = "no device";
    return false;
  }
  if (FAILED(d->client->GetMixFormat(&d->format)) || !IsFloat32(*d->format) ||
      d->format->nChannels == 0) {
    *why = "no float format";
    return false;
  }
  if (!InitializeAtSmallestPeriod(d)) {
    // A client whose initialisation failed is not tried again: a fresh one is.
    Release(&d->client);
    if (!Activate(d) || !InitializeAtDefaultPeriod(d)) {
      *why = "refused";
      return false;
    }
  }
  d->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (d->event == nullptr || FAILED(d->client->SetEventHandle(d->event)) ||
      FAILED(d->client->GetBufferSize(&d->bufferFrames)) ||
      FAILED(d->client->GetService(__uuidof(IAudioRenderClient),
                                   reinterpret_cast<void**>(&d->render)))) {
    *why = "refused";
    return false;
  }
  d->periodFrames = std::min(d->periodFrames, d->bufferFrames);
  d->channels = d->format->nChannels;
  if (d->channels != 2) d->stereo.resize(2 * static_cast<std::size_t>(d->bufferFrames));
  // One period of silence ahead, so that the engine's first cycle finds something to play.
  BYTE* data = nullptr;
  if (SUCCEEDED(d->render->GetBuffer(d->periodFrames, &data))) {
    d->render->ReleaseBuffer(d->periodFrames, AUDCLNT_BUFFERFLAGS_SILENT);
  }
  if (FAILED(d->client->Start())) {
    *why = "refused";
    return false;
  }
  d->started = true;
  return true;
}

void CloseDevice(Stream* s, Device* d) {
  if (d->started) d->client->Stop();
  Release(&d->render);
  Release(&d->client);
  if (d->format != nullptr) CoTaskMemFree(d->format);
  d->format = nullptr;
  if (d->event != nullptr) CloseHandle(d->event);
  d->event = nullptr;
  Release(&d->device);
  if (d->watching) d->devices->UnregisterEndpointNotificationCallback(&s->watch);
  d->watching = false;
  Release(&d->devices);
}

// The stereo mix laid onto the device's channels: left and right on the first two (both, halved,
// on a single one), silence on the others.
void Spread(const float* stereo, UINT32 frames, float* out, int channels) {
  for (UINT32 f = 0; f < frames; ++f) {
    float* frame = out + static_cast<std::size_t>(f) * channels;
    const float left = stereo[2 * f];
    const float right = stereo[2 * f + 1];
    if (channels == 1) {
      frame[0] = 0.5f * (left + right);
      continue;
    }
    frame[0] = left;
    frame[1] = right;
    std::fill(frame + 2, frame + channels, 0.0f);
  }
}

// The audio thread: one period into the engine's buffer at each of its events. It never
// allocates, locks, frees, waits (but for the next event) or logs.
void Render(Stream* s, Device* d) {
  const HANDLE waits[2] = {s->stop, d->event};
  bool gone = false;
  int quietMs = 0;
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kQuietCheckMs);
    if (woken == WAIT_OBJECT_0) return;
    if (gone) continue;
    UINT32 padding = 0;
    if (FAILED(d->client->GetCurrentPadding(&padding))) {
      // AUDCLNT_E_DEVICE_INVALIDATED, or the audio service gone: nothing more is heard here.
      gone = true;
      if (!s->lost.exchange(true)) OutputChanged();
      continue;
    }
    if (woken != WAIT_OBJECT_0 + 1) {
      quietMs += static_cast<int>(kQuietCheckMs);
      if (quietMs >= kQuietLostMs) {
        gone = true;
        if (!s->lost.exchange(true)) OutputChanged();
      }
      continue;
    }
    quietMs = 0;
    const UINT32 frames = std::min(d->periodFrames, d->bufferFrames - padding);
    BYTE* data = nullptr;
    if (frames == 0 || FAILED(d->render->GetBuffer(frames, &data))) continue;
    CallbackBegins();
    if (d->channels == 2) {
      RenderOutput(s->target, reinterpret_cast<float*>(data), static_cast<int>(frames));
    } else {
      RenderOutput(s->target, d->stereo.data(), static_cast<int>(frames));
      Spread(d->stereo.data(), frames, reinterpret_cast<float*>(data), d->channels);
    }
    CallbackEnds();
    d->render->ReleaseBuffer(frames, 0);
  }
}

// An opening whose thread has not come back after the program stopped waiting for it: no other
// is tried meanwhile.
std::atomic<bool> attemptStuck{false};

DWORD WINAPI Run(void* param) {
  // The thread's own hold on the stream, handed over by Open.
  const std::shared_ptr<Stream> s = *static_cast<std::shared_ptr<Stream>*>(param);
  delete static_cast<std::shared_ptr<Stream>*>(param);
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  Device d;
  std::string why = "no audio service";
  const bool ok = com && OpenDevice(s.get(), &d, &why);
  const bool abandoned = s->opening.Finish(
      {ok, ok ? static_cast<int>(d.format->nSamplesPerSec) : 0, std::move(why)});
  const bool play = ok && !abandoned;
  if (play) {
    DWORD task = 0;
    const HANDLE mmcss = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
    if (mmcss == nullptr) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    Render(s.get(), &d);
    if (mmcss != nullptr) AvRevertMmThreadCharacteristics(mmcss);
  }
  CloseDevice(s.get(), &d);
  if (com) CoUninitialize();
  if (abandoned) attemptStuck.store(false);
  return 0;
}

std::shared_ptr<Stream> current;
// The stream's thread, a system thread handle: nothing at the process's end waits for it.
HANDLE renderThread = nullptr;

bool Open(const OutputTarget& target, int* rate, std::string* note) {
  if (attemptStuck.load()) {
    *note = "no answer";
    return false;
  }
  auto s = std::make_shared<Stream>(target);
  if (s->stop == nullptr) {
    *note = "no event";
    return false;
  }
  const HANDLE thread =
      CreateThread(nullptr, 0, Run, new std::shared_ptr<Stream>(s), 0, nullptr);
  if (thread == nullptr) {
    *note = "no thread";
    return false;
  }
  // Stuck until it answers; set before the wait, so that a thread answering just after the wait
  // gave up on it clears it after this.
  attemptStuck.store(true);
  const std::optional<OpenAttempt::Result> opening = s->opening.Wait(kSystemWaitMs);
  if (!opening) {
    // The system's audio service does not answer: the thread ends by itself when it does.
    CloseHandle(thread);
    *note = "no answer";
    return false;
  }
  attemptStuck.store(false);
  if (!opening->opened) {
    *note = opening->note;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return false;
  }
  *rate = opening->rate;
  note->clear();
  current = std::move(s);
  renderThread = thread;
  return true;
}

void Close() {
  if (current == nullptr) return;
  SetEvent(current->stop);
  WaitForSingleObject(renderThread, INFINITE);
  CloseHandle(renderThread);
  renderThread = nullptr;
  current.reset();
}

bool Alive() { return current == nullptr || !current->lost.load(); }

const OutputOps kWasapi{"wasapi", Open, Close, Alive};

}  // namespace

const OutputOps* WasapiOutput() { return &kWasapi; }

}  // namespace audio
