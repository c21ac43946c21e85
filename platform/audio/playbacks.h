#pragma once
// The playbacks in flight on the kept output's mixer: each holds its sound, by the id the mixer
// reports back when the playback ends, so that no sound is freed while it is mixed; a sound that
// nothing else holds is freed on the program's thread as its last playback is collected.
// Program's thread only.
#include "audio/audio.h"
#include "audio/mixer.h"

namespace audio {

// Starts a playback of the whole sound on `mixer` and holds the sound until it is collected.
void StartPlayback(Mixer& mixer, const SoundHandle& sound);
// Lets go of the sounds of the playbacks `mixer` reports finished.
void CollectPlaybacks(Mixer& mixer);
// Lets go of every playback's sound: their mixer has stopped for good (its output is closed).
void DropPlaybacks();

}  // namespace audio
