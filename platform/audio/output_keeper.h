#pragma once
// The output the facility plays through, kept on the program's thread. It is chosen once, with
// the first sound that decodes (ChooseOutput). While none plays (none opened at the start, or its
// server went away) the null output is kept, and a search (StartOutputSearch) looks for a native
// output off this thread; what it finds is taken at the next KeepOutput. Each output plays a feed
// of its own, made with it and destroyed only once it is closed.
#include <atomic>
#include <cstdint>
#include <string>

#include "audio/mixer.h"
#include "audio/output.h"

namespace audio {

// What one output plays: its mixer, and the frames it has mixed since it opened.
struct Feed {
  Mixer mixer;
  std::atomic<std::uint64_t> framesMixed{0};
  OutputTarget Target() { return OutputTarget{&mixer, &framesMixed}; }
};

struct KeptOutput {
  const OutputOps* ops;  // never null: the null output while none plays
  Feed* feed;            // never null
  int rate;              // every sound is converted to it
  std::string trail;     // what was tried when it was chosen
};

// The output kept now; before the first choice, the null output at kFallbackRate.
const KeptOutput& Kept();
// Chooses and opens the output, the first time only (until ResetOutput).
void ChooseOutputOnce();
// Once an output has been chosen: drops a lost one with its playbacks (the null output takes its
// place, at its rate), keeps a search going while nothing plays, and takes what the search found.
void KeepOutput();
// Ends a search, closes the output and lets go of its playbacks: the null output at
// kFallbackRate is kept, and the next ChooseOutputOnce chooses afresh.
void ResetOutput();

}  // namespace audio
