#pragma once
// Sounds that may still be alive, by the file they were decoded from and the rate they were made
// for: a sound still held (by the program or a playback) is given again for the same unchanged
// file instead of being decoded anew. Only weak references are kept: remembering a sound never
// keeps it alive. Program's thread only.
#include "audio/audio.h"
#include "audio/sound_file.h"

namespace audio {

// The sound made from exactly this file for `rate`, when one is still alive; empty otherwise.
SoundHandle RememberedSound(const FileIdentity& file, int rate);
// Remembers `sound`, made from `file` for `rate`; forgets the sounds that have died meanwhile.
void RememberSound(const FileIdentity& file, int rate, const SoundHandle& sound);

}  // namespace audio
