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
