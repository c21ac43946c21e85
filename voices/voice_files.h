#pragma once
// The six voices of a set and the files that hold them in the set's folder. The one list of the
// file names: the program, the demo set generator (and its build rule), the tests and the
// benchmarks all take them from here. Plain constants, no dependencies.

// The six voices of a set, in the order the bank is emptied and filled.
enum class VoiceId { Red, Blue, Green, Yellow, Orange, Bass };
inline constexpr int kVoiceCount = 6;

// The voices' files in VoiceId order (voices/CMakeLists.txt reads the names from here too).
inline constexpr const char* kVoiceFileNames[kVoiceCount] = {
    "red.wav", "blue.wav", "green.wav", "yellow.wav", "orange.wav", "bass.wav"};

// The file that holds a voice in its set's folder ("red.wav" ... "bass.wav").
constexpr const char* VoiceFileName(VoiceId voice) {
  return kVoiceFileNames[static_cast<int>(voice)];
}
