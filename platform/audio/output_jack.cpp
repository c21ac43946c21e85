// The native JACK output: a client of a JACK server that is already running (never one started
// for us), with two output ports connected to the system's playback ports. The server's process
// callback mixes straight into the ports' buffers, at the server's buffer size and rate.
#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <optional>
#include <string>

#include "audio/jack_library.h"
#include "audio/output.h"

namespace audio {
namespace {

// The mix is made interleaved and then split onto the two ports, this many frames at a time; a
// server cycle longer than this is mixed in several steps, so no buffer size is too large.
constexpr int kChunkFrames = 1024;

// Everything of one open client, made anew by Open and let go by Close.
struct State {
  // The library's table, as the realtime thread reaches it.
  const JackFunctions* jack = &Jack();
  jack_client_t* client = nullptr;
  jack_port_t* ports[2] = {nullptr, nullptr};
  OutputTarget target;
  float interleaved[2 * kChunkFrames];
  std::atomic<bool> lost{false};
};
std::optional<State> state;

// The server's realtime thread, once per cycle: never allocates, locks, frees or logs.
int OnProcess(jack_nframes_t frames, void* data) {
  CallbackBegins();
  auto* s = static_cast<State*>(data);
  auto* left = static_cast<float*>(s->jack->portGetBuffer(s->ports[0], frames));
  auto* right = static_cast<float*>(s->jack->portGetBuffer(s->ports[1], frames));
  for (jack_nframes_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<jack_nframes_t>(frames - done, kChunkFrames));
    RenderOutput(s->target, s->interleaved, n);
    for (int i = 0; i < n; ++i) {
      left[done + static_cast<jack_nframes_t>(i)] = s->interleaved[2 * i];
      right[done + static_cast<jack_nframes_t>(i)] = s->interleaved[2 * i + 1];
    }
    done += static_cast<jack_nframes_t>(n);
  }
  CallbackEnds();
  return 0;
}

// The server went away: nothing more is heard, and the client is closed on the program's thread,
// which is told at once.
void OnShutdown(void* data) {
  if (!static_cast<State*>(data)->lost.exchange(true)) OutputChanged();
}
void OnInfoShutdown(jack_status_t, const char*, void* data) { OnShutdown(data); }

// A missing server is not to be reported.
void Quiet(const char*) {}

void Close() {
  if (!state) return;
  if (state->client != nullptr) {
    // Once closed, the server's threads no longer call the process callback.
    if (!state->lost.load()) Jack().deactivate(state->client);
    Jack().clientClose(state->client);
  }
  state.reset();
}

// Connects our ports to the system's playback ports, or to the first two audio inputs of other
// clients where the server shows no physical ones; false when nothing could be connected (a
// server just started may not show its playback ports yet), as nothing would be heard.
bool ConnectPlayback(jack_client_t* client, jack_port_t* const ports[2]) {
  const char** targets = Jack().getPorts(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsPhysical | JackPortIsInput);
  if (targets == nullptr || targets[0] == nullptr) {
    if (targets != nullptr) Jack().free(targets);
    targets = Jack().getPorts(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  }
  if (targets == nullptr) return false;
  int found = 0;
  while (found < 2 && targets[found] != nullptr) ++found;
  bool connected = false;
  for (int i = 0; i < 2 && found > 0; ++i) {
    const int result =
        Jack().connect(client, Jack().portName(ports[i]), targets[std::min(i, found - 1)]);
    connected = connected || result == 0 || result == EEXIST;
  }
  Jack().free(targets);
  return connected;
}

bool Open(const OutputTarget& target, int* rate, std::string* note) {
  if (!JackLibraryPresent()) { *note = "no library"; return false; }
  const JackFunctions& jack = Jack();
  jack.setErrorFunction(Quiet);
  jack.setInfoFunction(Quiet);
  State& s = state.emplace();
  s.target = target;
  jack_status_t status{};
  s.client = jack.clientOpen(kClientName, JackNoStartServer, &status);
  if (s.client == nullptr) {
    state.reset();
    *note = "no server";
    return false;
  }
  jack_client_t* client = s.client;
  jack_port_t** ports = s.ports;
  ports[0] = jack.portRegister(client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  ports[1] = jack.portRegister(client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  if (ports[0] == nullptr || ports[1] == nullptr ||
      jack.setProcessCallback(client, OnProcess, &s) != 0) {
    *note = "no ports";
    Close();
    return false;
  }
  // Both: JACK's own server calls the one with the reason, PipeWire's JACK library only the
  // plain one.
  jack.onShutdown(client, OnShutdown, &s);
  if (jack.onInfoShutdown) jack.onInfoShutdown(client, OnInfoShutdown, &s);
  const int serverRate = static_cast<int>(jack.getSampleRate(client));
  if (serverRate <= 0 || jack.activate(client) != 0) {
    *note = "not activated";
    Close();
    return false;
  }
  if (!ConnectPlayback(client, ports)) {
    *note = "no playback";
    Close();
    return false;
  }
  *rate = serverRate;
  return true;
}

bool Alive() { return state && !state->lost.load(); }

const OutputOps kJack{"jack", Open, Close, Alive};

}  // namespace

const OutputOps* JackOutput() { return &kJack; }

}  // namespace audio
