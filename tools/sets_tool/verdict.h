#pragma once
// What the player does with one voice file: plays it (with the facts a drummer wants to know) or
// leaves its pad silent (and why, in words a drummer understands).
#include <cstddef>
#include <optional>
#include <string>

#include "audio/decode.h"

namespace setstool {

// The player's own loading of a voice file, without an output device: the sound it decodes, or
// nothing when the player leaves the voice silent. This is the only place that decides; everything
// else here only describes.
std::optional<audio::Decoded> PlayerLoads(const std::string& path);

// Leading silence is felt as a late strike above this.
inline constexpr double kLeadingSilenceWarnMs = 5.0;
// A sample no louder than kSilenceDbfs counts as silence before a sound starts (the amplitude
// kSilenceThreshold, full scale being 1).
inline constexpr int kSilenceDbfs = -60;
inline constexpr double kSilenceThreshold = 0.001;
inline bool IsSilence(double sample) {
  return sample <= kSilenceThreshold && sample >= -kSilenceThreshold;
}
// "-60 dBFS", for the messages.
inline std::string SilenceText() { return std::to_string(kSilenceDbfs) + " dBFS"; }

struct PlayFacts {
  std::string format;  // "WAV" or "Ogg Vorbis"
  int bits = 16;       // of the file (WAV) or of the decoded samples (Ogg Vorbis)
  int channels = 0;
  int rate = 0;
  std::size_t frames = 0;
  double peakDbfs = 0;  // -infinity for all-zero samples
  double leadingSilenceMs = 0;
  std::size_t clippedSamples = 0;  // samples in runs of three or more at full scale
};

struct VoiceVerdict {
  bool plays = false;
  PlayFacts facts;   // when it plays
  std::string why;   // when it is silent
  std::string found;  // a file of the set named in `why` (so that it is not reported twice)
};

// Judges the voice file `fileName` of the set folder `setFolder` (ending in "/").
VoiceVerdict JudgeVoice(const std::string& setFolder, const std::string& fileName);

// Facts about decoded samples; `bytes` is the start of the file they came from.
PlayFacts FactsOf(const audio::Decoded& decoded, const std::string& bytes);

// Why the file at `path` gives no sound, from its bytes (and libsndfile for formats the player
// does not read). `path` exists as a regular file.
std::string WhyContentIsRefused(const std::string& path);

}  // namespace setstool
