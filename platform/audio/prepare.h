#pragma once
// Making a voice file ready to play, without an output: the player's own two steps, reading and
// decoding the file, then converting its samples to the output's rate. Together they decide
// whether a file gives a sound at all. LoadSound and LoadSounds take these steps (with the output
// chosen between them, the first time); the sets tool asks them through PrepareSound.
#include <optional>
#include <string>

#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/sound_file.h"

namespace audio {

// A voice file's decoded samples and the identity of the file they came from.
struct DecodedFile {
  FileIdentity file;
  Decoded decoded;
};

// Reads and decodes the file at `path` (see ReadRegularFile and DecodeByContent); its bytes go as
// soon as they are decoded. Nothing when it cannot be read, its content is refused, or it holds
// no frames.
std::optional<DecodedFile> ReadSound(const std::string& path);

// Both steps at once: a file's decoded samples and the sound the player would play at `rate`.
// Nothing exactly when the player leaves the file silent.
struct PreparedSound {
  Decoded decoded;
  Converted converted;
};
std::optional<PreparedSound> PrepareSound(const std::string& path, int rate);

}  // namespace audio
