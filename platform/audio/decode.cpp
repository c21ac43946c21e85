// Recognition of a sound file by its content.
#include "audio/decode.h"

#include <algorithm>
#include <cstring>

namespace audio {

bool WithinFileCost(std::uint64_t frames, int rate, std::size_t fileBytes) {
  if (rate <= 0) return false;
  // No file comes near 2^40 bytes; the bound keeps the products below within 64 bits.
  const std::uint64_t bytes = std::min<std::uint64_t>(fileBytes, std::uint64_t{1} << 40);
  const std::uint64_t perSecond = static_cast<std::uint64_t>(rate);
  const std::uint64_t allowed = perSecond * kFreeSeconds + bytes / kFileBytesPerSecond * perSecond +
                                bytes % kFileBytesPerSecond * perSecond / kFileBytesPerSecond;
  return frames <= allowed;
}

std::optional<Decoded> DecodeByContent(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr) return std::nullopt;
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    return DecodeWav(bytes, size);
  }
  if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) return DecodeVorbis(bytes, size);
  return std::nullopt;
}

}  // namespace audio
