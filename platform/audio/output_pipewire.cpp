// The native PipeWire output: one playback stream whose process callback runs in PipeWire's
// realtime data thread and mixes straight into the graph's buffer, float stereo at the graph's
// own rate, asking a quantum of kBufferFrames.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "audio/output.h"
#include "audio/pipewire_library.h"

namespace audio {
namespace {

constexpr std::int64_t kNegotiationMs = 1000;
constexpr std::uint32_t kStride = 2 * sizeof(float);

// Everything of one open output, made anew by Open and let go by Close.
struct State {
  // The library's table, as the library's threads reach it.
  const PipeWireFunctions* pw = &PipeWire();
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook registryListener{};
  spa_hook streamListener{};
  OutputTarget target;
  // What the thread loop learns while the opening thread waits for it.
  int graphRate = 0;
  int sinks = 0;
  int syncSeq = -1;
  bool synced = false;
  bool failed = false;
  pw_stream_state streamState = PW_STREAM_STATE_UNCONNECTED;
  std::atomic<bool> lost{false};
};
std::optional<State> state;

// A set of properties from pairs of key and value.
pw_properties* Properties(std::initializer_list<spa_dict_item> items) {
  const spa_dict dict = SPA_DICT_INIT(items.begin(), static_cast<std::uint32_t>(items.size()));
  return PipeWire().propertiesNewDict(&dict);
}

// Nothing more is heard: the program is told at once (the first time).
void Lose(State* s) {
  if (!s->lost.exchange(true)) OutputChanged();
}

void OnCoreInfo(void* data, const pw_core_info* info) {
  auto* s = static_cast<State*>(data);
  if (info->props == nullptr) return;
  if (const char* rate = spa_dict_lookup(info->props, "default.clock.rate")) {
    s->graphRate = std::atoi(rate);
  }
}

void OnCoreDone(void* data, std::uint32_t id, int seq) {
  auto* s = static_cast<State*>(data);
  if (id == PW_ID_CORE && seq == s->syncSeq) {
    s->synced = true;
    s->pw->loopSignal(s->loop, false);
  }
}

void OnCoreError(void* data, std::uint32_t id, int, int, const char*) {
  auto* s = static_cast<State*>(data);
  // The daemon went away or refused us: nothing more is heard through it.
  if (id == PW_ID_CORE) {
    s->failed = true;
    Lose(s);
  }
  s->pw->loopSignal(s->loop, false);
}

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.info = OnCoreInfo;
  events.done = OnCoreDone;
  events.error = OnCoreError;
  return events;
}();

void OnGlobal(void* data, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
              const spa_dict* props) {
  if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
  const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
  // WirePlumber's stand-in while no real sink exists plays into nothing.
  const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
  if (name != nullptr && std::strcmp(name, "auto_null") == 0) return;
  if (mediaClass != nullptr &&
      (std::strcmp(mediaClass, "Audio/Sink") == 0 || std::strcmp(mediaClass, "Audio/Duplex") == 0))
    ++static_cast<State*>(data)->sinks;
}

const pw_registry_events kRegistryEvents = [] {
  pw_registry_events events{};
  events.version = PW_VERSION_REGISTRY_EVENTS;
  events.global = OnGlobal;
  return events;
}();

void OnStateChanged(void* data, pw_stream_state, pw_stream_state now, const char*) {
  auto* s = static_cast<State*>(data);
  s->streamState = now;
  if (now == PW_STREAM_STATE_ERROR || now == PW_STREAM_STATE_UNCONNECTED) Lose(s);
  s->pw->loopSignal(s->loop, false);
}

// PipeWire's realtime thread, once per graph cycle: never allocates, locks, frees or logs.
void OnProcess(void* data) {
  CallbackBegins();
  auto* s = static_cast<State*>(data);
  if (pw_buffer* b = s->pw->streamDequeueBuffer(s->stream)) {
    spa_data& d = b->buffer->datas[0];
    if (d.data != nullptr) {
      std::uint32_t frames = d.maxsize / kStride;
      if (b->requested != 0) frames = std::min<std::uint32_t>(frames, b->requested);
      RenderOutput(s->target, static_cast<float*>(d.data), static_cast<int>(frames));
      d.chunk->offset = 0;
      d.chunk->stride = kStride;
      d.chunk->size = frames * kStride;
    }
    s->pw->streamQueueBuffer(s->stream, b);
  }
  CallbackEnds();
}

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = OnStateChanged;
  events.process = OnProcess;
  return events;
}();

// Waits on the locked thread loop until `ready` holds or the deadline passes.
template <typename F>
bool WaitUntil(pw_thread_loop* loop, timespec deadline, F ready) {
  while (!ready()) {
    if (PipeWire().loopTimedWaitFull(loop, &deadline) != 0) return ready();
  }
  return true;
}

void Close() {
  if (!state) return;
  State& s = *state;
  const PipeWireFunctions& pw = *s.pw;
  // The stream's state changes on its way out: a close is no loss to tell the program of.
  s.lost.store(true);
  if (s.loop != nullptr) {
    pw.loopLock(s.loop);
    // Destroying the stream takes it out of the realtime thread: no callback runs after this.
    if (s.stream != nullptr) pw.streamDestroy(s.stream);
    if (s.registry != nullptr) pw.proxyDestroy(reinterpret_cast<pw_proxy*>(s.registry));
    if (s.core != nullptr) pw.coreDisconnect(s.core);
    pw.loopUnlock(s.loop);
    pw.loopStop(s.loop);
    if (s.context != nullptr) pw.contextDestroy(s.context);
    pw.loopDestroy(s.loop);
  }
  state.reset();
}

bool Fail(std::string* note, const char* why) {
  *note = why;
  if (state->loop != nullptr) PipeWire().loopUnlock(state->loop);
  Close();
  return false;
}

bool Open(const OutputTarget& target, int* rate, std::string* note) {
  if (!PipeWireLibraryPresent()) { *note = "no library"; return false; }
  const PipeWireFunctions& pw = PipeWire();
  static bool libraryReady = false;
  if (!libraryReady) {
    pw.init(nullptr, nullptr);
    // A missing daemon is not to be reported; PIPEWIRE_DEBUG still turns the library's log on.
    if (std::getenv("PIPEWIRE_DEBUG") == nullptr) pw.logSetLevel(SPA_LOG_LEVEL_NONE);
    libraryReady = true;
  }
  State& s = state.emplace();
  s.target = target;
  // Nothing plays yet: the stream's states on its way in are no loss to tell of.
  s.lost.store(true);

  s.loop = pw.loopNew("btrx-audio", nullptr);
  if (s.loop == nullptr) {
    state.reset();
    *note = "no loop";
    return false;
  }
  // The realtime configuration gives the data thread its realtime priority where allowed.
  s.context = pw.contextNew(
      pw.loopGetLoop(s.loop),
      Properties({{PW_KEY_CONFIG_NAME, "client-rt.conf"}, {PW_KEY_APP_NAME, kClientName}}), 0);
  if (s.context == nullptr || pw.loopStart(s.loop) != 0) {
    *note = "no context";
    Close();
    return false;
  }
  pw.loopLock(s.loop);
  // The daemon must answer within the budget, counted from here (setting up the library is this
  // process's own work); deadlines are in the clock the loop waits by.
  timespec deadline{};
  pw.loopGetTime(s.loop, &deadline,
                          static_cast<std::int64_t>(kProbeBudgetMs) * SPA_NSEC_PER_MSEC);
  s.core = pw.contextConnect(s.context, nullptr, 0);
  if (s.core == nullptr) return Fail(note, "no daemon");
  pw_core_add_listener(s.core, &s.coreListener, &kCoreEvents, &s);
  s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(s.registry, &s.registryListener, &kRegistryEvents, &s);
  s.syncSeq = pw_core_sync(s.core, PW_ID_CORE, 0);
  if (!WaitUntil(s.loop, deadline, [&s] { return s.synced || s.failed; }))
    return Fail(note, "no answer");
  if (s.failed) return Fail(note, "no daemon");
  if (s.sinks == 0) return Fail(note, "no sink");

  const int streamRate = s.graphRate > 0 ? s.graphRate : kFallbackRate;
  const std::string latency = std::to_string(kBufferFrames) + "/" + std::to_string(streamRate);
  // The names users see and write rules for; an instrument playing live is production audio.
  pw_properties* props = Properties({{PW_KEY_MEDIA_TYPE, "Audio"},
                                     {PW_KEY_MEDIA_CATEGORY, "Playback"},
                                     {PW_KEY_MEDIA_ROLE, "Production"},
                                     {PW_KEY_APP_NAME, kClientName},
                                     {PW_KEY_NODE_NAME, kClientName},
                                     {PW_KEY_NODE_DESCRIPTION, kClientName},
                                     {PW_KEY_MEDIA_NAME, "Drums"},
                                     {PW_KEY_NODE_LATENCY, latency.c_str()}});
  s.stream = pw.streamNew(s.core, kClientName, props);
  if (s.stream == nullptr) return Fail(note, "no stream");
  pw.streamAddListener(s.stream, &s.streamListener, &kStreamEvents, &s);

  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = static_cast<std::uint32_t>(streamRate);
  info.channels = 2;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  if (pw.streamConnect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
    return Fail(note, "no stream");
  // Negotiated once the stream is paused or streaming; a refusal shows as an error. A daemon
  // that has answered is alive: a busy machine may take longer than the budget for this.
  pw.loopGetTime(s.loop, &deadline, kNegotiationMs * SPA_NSEC_PER_MSEC);
  WaitUntil(s.loop, deadline, [&s] {
    return s.streamState == PW_STREAM_STATE_PAUSED ||
           s.streamState == PW_STREAM_STATE_STREAMING || s.streamState == PW_STREAM_STATE_ERROR ||
           s.failed;
  });
  if (s.streamState == PW_STREAM_STATE_ERROR || s.failed) return Fail(note, "refused");
  s.lost.store(false);  // from here on, a loss is told
  pw.loopUnlock(s.loop);
  *rate = streamRate;
  return true;
}

bool Alive() { return state && !state->lost.load(); }

const OutputOps kPipeWire{"pipewire", Open, Close, Alive};

}  // namespace

const OutputOps* PipeWireOutput() { return &kPipeWire; }

}  // namespace audio
