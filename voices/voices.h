#pragma once
// The sample sets beside the executable and the voice bank: the six sounds of the set in use.
#include <array>
#include <string>

#include "audio/audio.h"
#include "voices/voice_files.h"

// One slot per voice, indexed by VoiceId; an empty handle is a silent voice.
extern std::array<audio::SoundHandle, kVoiceCount> VoiceBank;
// The sets directory, ending in "/"; empty until ScanSets.
extern std::string SetsPath;

// Lists the sets directory's entries in SetList, selects the first and loads it. Stops the
// program when there is no sets directory.
void ScanSets();
// Replaces the whole bank with the named set's voices and writes the path of its red voice.
void LoadSet(const std::string& setName);
// Starts the voice's current sound on a new playback; an empty voice does nothing. When the audio
// output has changed its rate since the bank was filled (its server went away and came back),
// the set is loaded again first, without a line on standard output.
void PlayVoice(VoiceId voice);

// Has the program's loop woken (an AudioChange event) as soon as the audio output is lost or
// found again, from whichever thread notices it, through a doorbell of the loop (gui::Ring: no
// allocation, lock or wait on that thread). After gui::Init.
void WatchAudioOutput();
// The loop's answer to that event: the audio facility takes up the change (a lost output is
// dropped and looked for, a found one taken), and when the output found runs at another rate
// than the bank's sounds, the set is loaded again for it at once, without a line on standard
// output, so that the next strike is heard.
void FollowAudioOutput();
