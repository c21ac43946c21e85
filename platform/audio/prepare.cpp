/*
 * Turns a sound file into samples at a given rate in two stages, read with decode and then
 * convert, where an empty result from either ends the work.
 */
#include "audio/prepare.h"

namespace audio {

std::optional<DecodedFile> ReadSound(const std::string& path) {
  DecodedFile result;
  std::optional<Decoded> decoded;
  {
    const auto bytes = ReadRegularFile(path, &result.file);
    if (!bytes) return std::nullopt;
    decoded = DecodeByContent(bytes->data(), bytes->size());
  }
  if (!decoded || decoded->Frames() == 0) return std::nullopt;
  result.decoded = std::move(*decoded);
  return result;
}

std::optional<PreparedSound> PrepareSound(const std::string& path, int rate) {
  auto read = ReadSound(path);
  if (!read) return std::nullopt;
  // Convert needs the decoded samples, so they are moved out only afterwards.
  auto converted = Convert(read->decoded, rate);
  if (!converted) return std::nullopt;
  return PreparedSound{std::move(read->decoded), std::move(*converted)};
}

}  // namespace audio
