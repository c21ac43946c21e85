#pragma once
// Sound-file decoders: pure functions from a file's bytes to 16-bit samples. They read nothing
// but the bytes given, allocate only the result, and refuse (empty optional) whatever they do not
// accept, so they can be driven with arbitrary input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace audio {

// Decoded samples: interleaved frames (left first when stereo), at their own rate.
struct Decoded {
  int rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;

  std::size_t Frames() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
};

// Largest decoded sound accepted, in bytes of 16-bit samples. Anything larger is refused before
// its samples are allocated.
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;

// RIFF WAVE with integer PCM (format tag 1), 8-bit unsigned or 16-bit signed, one or two channels.
// 8-bit samples become 16-bit ((s - 128) * 256). The samples are the whole frames of the first
// "data" chunk that the bytes actually hold.
std::optional<Decoded> DecodeWav(const std::uint8_t* bytes, std::size_t size);

// An Ogg Vorbis stream, decoded to 16 bits: one channel when the stream has one, two otherwise.
std::optional<Decoded> DecodeVorbis(const std::uint8_t* bytes, std::size_t size);

// Recognises the content ("RIFF....WAVE" or "OggS") and decodes it; the name plays no part.
std::optional<Decoded> DecodeByContent(const std::uint8_t* bytes, std::size_t size);

}  // namespace audio
