#pragma once
// The audio outputs behind the facility: each carries the mix to one sound system, from that
// system's own audio thread. They stand in one table (output_choice.cpp), tried in its order when
// the facility first needs a device:
//
//   JACK      when a JACK server answers;
//   PipeWire  when a PipeWire daemon answers and has at least one audio sink;
//   WASAPI    on Windows, when the system has a default output device;
//   SDL       otherwise (its PulseAudio, ALSA, WASAPI, ... drivers), and always when the user
//             names SDL's driver in SDL_AUDIODRIVER.
//
// Every probe is bounded in time, so a missing or stuck server costs the program's thread a
// fraction of a second at most: an output either keeps to kProbeBudgetMs by itself or is marked
// in the table to be opened on a helper thread, which is given up on after kHelperWaitMs. The
// JACK and PipeWire outputs exist only where the build found their libraries, the WASAPI output
// only on Windows (its first open in a process may take the system a second: it waits for the
// system's audio service, never for a server that may be missing).
//
// An output whose server goes away is dropped by the facility; a search (StartOutputSearch) then
// tries the native outputs again every kSearchPeriodMs on a helper thread, until one opens. So too
// when none opened at all. Meanwhile the facility keeps the null output, which plays nothing.
// The output that notices its loss, and the search that finds an output, tell the program at
// once (OutputChanged), so that it takes up the change before the drummer's next strike.
//
// The audio thread's rules are the mixer's: an output's callback never allocates, locks, frees,
// waits or logs; it only mixes into the system's buffer (output_render.cpp).
#include <atomic>
#include <cstdint>
#include <string>

namespace audio {

class Mixer;

// The figures every output shares: the rate used where a system names none, the buffer asked
// for (2.7 ms at 48 kHz), and the name the program shows to sound servers.
inline constexpr int kFallbackRate = 48000;
inline constexpr int kBufferFrames = 128;
inline constexpr char kClientName[] = "BTRX Drums";

// What a native output that opens in place may cost when its server is missing or does not
// answer, counted from its first request to the server; what an open on a helper thread is given
// (the library's own start-up is part of it); how often a lost output is looked for again.
inline constexpr int kProbeBudgetMs = 200;
inline constexpr int kHelperWaitMs = 300;
inline constexpr int kSearchPeriodMs = 2000;

// What every output drives from its audio thread.
struct OutputTarget {
  Mixer* mixer = nullptr;
  std::atomic<std::uint64_t>* framesMixed = nullptr;
  // When set, the mixer is touched only while it holds true; silence otherwise. An open given up
  // on plays through a gate that never opens, until its helper has closed it.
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
// output calls begin as its callback starts and end as it returns; OutputChanged calls
// changeBegin and changeEnd around its telling, on whichever thread tells. Null (the default)
// for none.
struct CallbackWatch {
  void (*begin)() = nullptr;
  void (*end)() = nullptr;
  void (*changeBegin)() = nullptr;
  void (*changeEnd)() = nullptr;
};
void SetCallbackWatch(CallbackWatch watch);

// Called by the outputs on their audio thread.
void CallbackBegins();
void CallbackEnds();
// Called by OutputChanged.
void ChangeBegins();
void ChangeEnds();

// Tells the program that the output was lost or that a search found one (audio::OnOutputChange).
// Called by an output as it learns that its server went away, and by the search, on their own
// threads; never from within a callback's mix.
void OutputChanged();

// One output: opened at most once; after Close it can be opened afresh. Its state lives in one
// struct of its own, made anew by open and let go by close.
struct OutputOps {
  const char* name;
  // Opens and starts the output, playing the target's mix; false when its system does not
  // answer or cannot play (in kProbeBudgetMs, unless the table opens it on a helper thread).
  // `rate` receives the output's rate. `note` may receive a short reason when it fails ("no
  // server", "no sink", "no answer").
  bool (*open)(const OutputTarget& target, int* rate, std::string* note);
  // Stops the output: once it returns, the callback will not run again.
  void (*close)();
  // False once the system went away under the output (nothing is heard any more).
  bool (*alive)();
};

const OutputOps* JackOutput();      // null when built without JACK
const OutputOps* PipeWireOutput();  // null when built without PipeWire
const OutputOps* WasapiOutput();    // null off Windows
const OutputOps* SdlOutput();
// Kept while no output plays: it opens at once (at kFallbackRate), is never alive and plays
// nothing. Its name is empty.
const OutputOps* NullOutput();

// Whether the system's JACK and PipeWire client libraries could be loaded: they are loaded while
// the program runs, not linked (jack_library.cpp, pipewire_library.cpp), so that the program
// starts without them. An output whose library is missing fails with the note "no library".
bool JackLibraryPresent();
bool PipeWireLibraryPresent();

// The chosen, opened output, or the null output when none could be opened. `trail` receives what
// was tried, in order, one "name: result [N ms]" entry each, separated by "; ".
const OutputOps* ChooseOutput(const OutputTarget& target, int* rate, std::string* trail);

// A search for an output after a loss, on a helper thread of its own: the native outputs are
// tried in the table's order, at once and then every kSearchPeriodMs, until one opens. The output
// found plays the target's mix at once (an empty mixer is silence) and is the caller's once
// taken; finding it calls OutputChanged. Null when no thread could be made for it.
struct OutputSearch;
OutputSearch* StartOutputSearch(const OutputTarget& target);
// The output found and its rate and trail, or null while none has answered yet. Never waits.
const OutputOps* FoundOutput(OutputSearch* search, int* rate, std::string* trail);
// Ends the search and frees it: waits for a probe under way (each is bounded), and closes an
// output found and not taken by FoundOutput.
void EndOutputSearch(OutputSearch* search);

}  // namespace audio
