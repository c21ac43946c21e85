// Sound loading by content over arbitrary bytes: whatever a voice file holds, decoding either
// refuses it or gives whole frames of one or two channels at a positive rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sound = audio::DecodeByContent(data, size);
  if (sound) {
    if (sound->channels < 1 || sound->channels > 2 || sound->rate <= 0) std::abort();
    if (sound->samples.size() % static_cast<std::size_t>(sound->channels) != 0) std::abort();
    if (sound->samples.size() * sizeof(std::int16_t) > audio::kMaxDecodedBytes) std::abort();
  }
  return 0;
}
