// The voices' file names, on their own so that programs beside the player (the sets tool) can
// name voice files without the player's window and lists.
#include "voices/voices.h"

const char* VoiceFileName(VoiceId voice) {
  static const char* const names[kVoiceCount] = {"red.wav",    "blue.wav",   "green.wav",
                                                 "yellow.wav", "orange.wav", "bass.wav"};
  return names[static_cast<int>(voice)];
}
