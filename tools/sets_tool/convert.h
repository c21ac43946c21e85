#pragma once
// Turning a sound file of any format libsndfile reads into a voice the player plays: 16-bit PCM
// WAV (format tag 1) at the source's own rate, mono or stereo.
#include <atomic>
#include <optional>
#include <string>

namespace setstool {

struct ConvertOptions {
  bool keepSilence = false;  // leave the silence before the sound
  bool normalize = false;    // raise or lower the peak to kNormalizedPeakDbfs
  // A linear factor on the samples before they become 16 bits (a kit's balance); left alone
  // when normalising.
  double gain = 1.0;
};

// The peak of a normalised voice, and of a folded one that would otherwise clip.
inline constexpr double kNormalizedPeakDbfs = -1.0;
// Frames kept before the first sample above silence (see IsSilence), faded in, when leading silence is trimmed.
inline constexpr int kFadeInFrames = 16;

struct ConvertResult {
  bool ok = false;
  std::string text;  // what was done (ok) or what went wrong
};

// The peak (linear, full scale 1) the voice made from `input` with `options` would have before
// `options.gain`: nothing, with `error` set, when it cannot be made.
std::optional<double> VoicePeak(const std::string& input, const ConvertOptions& options,
                                const std::atomic<bool>& stop, std::string* error);

// Reads `input` (never writing to it) and writes the voice file `output`. `stop`, when it becomes
// true, ends the conversion as a failure.
ConvertResult ConvertVoice(const std::string& input, const std::string& output,
                           const ConvertOptions& options, const std::atomic<bool>& stop);

}  // namespace setstool
