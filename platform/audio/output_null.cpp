// The null output: kept while no output plays (none opened, or its server went away). It opens
// at once at kFallbackRate, closes at once, and is never alive: it plays nothing and takes no
// playback, as a sound system's "dummy" device would.
#include "audio/output.h"

namespace audio {
namespace {

bool Open(const OutputTarget&, int* rate, std::string*) {
  *rate = kFallbackRate;
  return true;
}
void Close() {}
bool Alive() { return false; }

const OutputOps kNull{"", Open, Close, Alive};

}  // namespace

const OutputOps* NullOutput() { return &kNull; }

}  // namespace audio
