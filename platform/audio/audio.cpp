// Placeholder until the audio engine lands: nothing loads, nothing plays.
#include "audio/audio.h"

namespace audio {
void Init() {}
SoundHandle LoadSound(const std::string&) { return {}; }
void PlaySound(const SoundHandle&) {}
void CollectFinished() {}
std::size_t LiveSounds() { return 0; }
}  // namespace audio
