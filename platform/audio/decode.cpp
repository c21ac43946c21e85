// Recognition of a sound file by its content.
#include "audio/decode.h"

#include <cstring>

namespace audio {

std::optional<Decoded> DecodeByContent(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr) return std::nullopt;
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    return DecodeWav(bytes, size);
  }
  if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) return DecodeVorbis(bytes, size);
  return std::nullopt;
}

}  // namespace audio
