#pragma once
// The audio outputs behind the facility: each carries the mix to one sound system, from that
// system's own audio thread. One is chosen when the facility first needs a device:
//
//   JACK      when a JACK server answers;
//   PipeWire  when a PipeWire daemon answers and has at least one audio sink;
//   WASAPI    on Windows, when the system has a default output device;
//   SDL       otherwise (its PulseAudio, ALSA, WASAPI, ... drivers), and always when the user
//             names SDL's driver in SDL_AUDIODRIVER.
//
// Every probe is bounded in time, so a missing or stuck server costs the program's thread a
// fraction of a second at most. The JACK and PipeWire outputs exist only where the build found
// their libraries, the WASAPI output only on Windows.
//
// The audio thread's rules are the mixer's: an output's callback never allocates, locks, frees,
// waits or logs; it only mixes into the system's buffer.
#include <atomic>
#include <cstdint>
#include <string>

namespace audio {

class Mixer;

// What every output drives from its audio thread.
struct OutputTarget {
  Mixer* mixer = nullptr;
  std::atomic<std::uint64_t>* framesMixed = nullptr;
  // When set, the mixer is touched only while it holds true; silence otherwise. An output opened
  // on a helper thread plays through a gate until the program has taken it as its output.
  const std::atomic<bool>* gate = nullptr;
};

// Mixes `frames` interleaved stereo float frames into `out` and counts them (or writes silence
// while the target's gate is shut); audio thread only.
void RenderOutput(const OutputTarget& target, float* out, int frames);

// Stops all mixing for good, as the process ends: once it returns, no output's callback is in
// the mixer or will enter it again (they play silence). It waits only for a mix in progress,
// never for an output's own thread, so a stalled output cannot hold it up.
void StopMixingForGood();

// Watchers of the audio thread's callbacks, for tests that check what a callback does: each
// output calls begin as its callback starts and end as it returns. Null (the default) for none.
struct CallbackWatch {
  void (*begin)() = nullptr;
  void (*end)() = nullptr;
};
void SetCallbackWatch(CallbackWatch watch);

// Called by the outputs on their audio thread.
void CallbackBegins();
void CallbackEnds();

// One output: opened at most once; after Close it can be opened afresh.
struct OutputOps {
  const char* name;
  // Opens and starts the output, playing the target's mix; false when its system does not
  // answer within `budgetMs` or cannot play. `rate` receives the output's rate. `note` may
  // receive a short reason when it fails ("no server", "no sink", "no answer").
  bool (*open)(const OutputTarget& target, int budgetMs, int* rate, std::string* note);
  // Stops the output: once it returns, the callback will not run again.
  void (*close)();
  // False once the system went away under the output (nothing is heard any more).
  bool (*alive)();
};

const OutputOps* JackOutput();      // null when built without JACK
const OutputOps* PipeWireOutput();  // null when built without PipeWire
const OutputOps* WasapiOutput();    // null off Windows
const OutputOps* SdlOutput();

// The chosen, opened output, or null when none could be opened. `trail` receives what was tried,
// in order, one "name: result [N ms]" entry each, separated by "; ".
const OutputOps* ChooseOutput(const OutputTarget& target, int* rate, std::string* trail);

}  // namespace audio
