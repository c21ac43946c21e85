// Placeholder until the sets and the voice bank land.
#include "voices/voices.h"

std::array<audio::SoundHandle, kVoiceCount> VoiceBank;
std::string SetsPath;

const char* VoiceFileName(VoiceId voice) {
  static const char* const names[kVoiceCount] = {"red.wav",    "blue.wav",   "green.wav",
                                                 "yellow.wav", "orange.wav", "bass.wav"};
  return names[static_cast<int>(voice)];
}

void ScanSets() {}
void LoadSet(const std::string&) {}
void PlayVoice(VoiceId) {}
