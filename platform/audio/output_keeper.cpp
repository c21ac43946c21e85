// The kept output's lifecycle (see output_keeper.h).
#include "audio/output_keeper.h"

#include <utility>

#include "audio/playbacks.h"

namespace audio {
namespace {

// Made on first use and never destroyed: an output left open as the process ends may still run
// its callback (it plays silence once mixing has stopped for good).
KeptOutput& Current() {
  static KeptOutput* kept = new KeptOutput{NullOutput(), new Feed, kFallbackRate, {}};
  return *kept;
}

bool chosen = false;
// While nothing plays: the search for an output, and the feed its output will play.
OutputSearch* search = nullptr;
Feed* searchFeed = nullptr;

// The one place an output is taken, with the feed it plays and its rate.
void Take(const OutputOps* ops, Feed* feed, int rate, std::string trail) {
  KeptOutput& kept = Current();
  kept.ops = ops;
  kept.feed = feed;
  kept.rate = rate;
  kept.trail = std::move(trail);
  // The limiter's hold and release are counted at the output's rate.
  feed->mixer.SetRate(rate);
}

// Closes the kept output and lets go of its feed and of every playback; the caller takes the
// next one at once.
void CloseKept() {
  KeptOutput& kept = Current();
  // Once closed, the output's thread has stopped and will not call the mixer again.
  kept.ops->close();
  delete kept.feed;
  kept.feed = nullptr;
  DropPlaybacks();
}

void StartSearch() {
  searchFeed = new Feed;
  search = StartOutputSearch(searchFeed->Target());
  if (search != nullptr) return;
  // No thread for it now: tried again at the next call.
  delete searchFeed;
  searchFeed = nullptr;
}

// Ends a search, and lets go of what it found and was not taken.
void EndSearch() {
  if (search == nullptr) return;
  EndOutputSearch(search);
  search = nullptr;
  delete searchFeed;
  searchFeed = nullptr;
}

}  // namespace

const KeptOutput& Kept() { return Current(); }

void ChooseOutputOnce() {
  if (chosen) return;
  chosen = true;
  auto* feed = new Feed;
  int rate = kFallbackRate;
  std::string trail;
  const OutputOps* ops = ChooseOutput(feed->Target(), &rate, &trail);
  CloseKept();
  Take(ops, feed, rate, std::move(trail));
  // None opened: a sound server started after the program is looked for at once.
  KeepOutput();
}

// A server that went away leaves the program silent: its output is dropped with its playbacks,
// and the native outputs are looked for again off this thread until one answers. The output
// found is taken here, at its own rate: sounds loaded for another rate stay silent until they
// are loaded again (see SoundRate).
void KeepOutput() {
  if (!chosen) return;
  const KeptOutput& kept = Current();
  if (!kept.ops->alive() && search == nullptr) {
    const int rate = kept.rate;
    std::string trail = kept.trail;
    CloseKept();
    Take(NullOutput(), new Feed, rate, std::move(trail));
    StartSearch();
  }
  if (search == nullptr) return;
  int rate = kFallbackRate;
  std::string trail;
  const OutputOps* found = FoundOutput(search, &rate, &trail);
  if (found == nullptr) return;
  CloseKept();
  Take(found, std::exchange(searchFeed, nullptr), rate, std::move(trail));
  EndSearch();
}

void ResetOutput() {
  EndSearch();
  CloseKept();
  Take(NullOutput(), new Feed, kFallbackRate, {});
  chosen = false;
}

}  // namespace audio
