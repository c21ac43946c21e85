// The playbacks in flight and the sounds they hold (see playbacks.h).
#include "audio/playbacks.h"

#include <cstdint>
#include <vector>

#include "audio/sound.h"

namespace audio {
namespace {

// By playback id; ids of collected playbacks are given out again.
std::vector<SoundHandle> playing;
std::vector<std::uint32_t> freeIds;

}  // namespace

void StartPlayback(Mixer& mixer, const SoundHandle& sound) {
  std::uint32_t id;
  if (!freeIds.empty()) {
    id = freeIds.back();
    freeIds.pop_back();
  } else {
    id = static_cast<std::uint32_t>(playing.size());
    playing.emplace_back();
  }
  playing[id] = sound;
  mixer.Start(sound->Data(), sound->Frames(), id);
}

void CollectPlaybacks(Mixer& mixer) {
  std::uint32_t id;
  while (mixer.NextFinished(&id)) {
    playing[id].reset();  // the last holder of a released sound frees it here
    freeIds.push_back(id);
  }
}

void DropPlaybacks() {
  playing.clear();
  freeIds.clear();
}

}  // namespace audio
