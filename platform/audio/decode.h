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

// What a voice file may cost, by its own size: its sound may last kFreeSeconds, and one second
// more for every kFileBytesPerSecond bytes of the file. Recordings at 8 kHz and above take more
// bytes a second than that: 8000 as 8-bit mono WAV, and about 300 as Ogg Vorbis at its lowest
// quality, mono at 8 kHz, with nothing to encode but a noise floor at the 16-bit dither level.
// What takes fewer is digital silence (Ogg Vorbis: 60 to 80 bytes a second), or declares a rate
// far below hearing, and would cost memory out of all proportion to the file: a 5.6 KB WAV that
// declares 1 Hz lasts 47 minutes, 1 GiB once converted to 48 kHz stereo. At 48 kHz stereo the
// bound is 2,880,000 converted samples (11 MiB) and 640 more per byte of the file. The decoders
// refuse a sound beyond it before its samples are allocated.
inline constexpr std::uint64_t kFreeSeconds = 30;
inline constexpr std::uint64_t kFileBytesPerSecond = 150;
// Whether `frames` at `rate` are within what a file of `fileBytes` may cost.
bool WithinFileCost(std::uint64_t frames, int rate, std::size_t fileBytes);

// Each decoder refuses a sound that is not WithinFileCost of the bytes given.

// RIFF WAVE with integer PCM (format tag 1), 8-bit unsigned or 16-bit signed, one or two channels.
// 8-bit samples become 16-bit ((s - 128) * 256). The samples are the whole frames of the first
// "data" chunk that the bytes actually hold.
std::optional<Decoded> DecodeWav(const std::uint8_t* bytes, std::size_t size);

// An Ogg Vorbis stream, decoded to 16 bits: one channel when the stream has one, two otherwise.
std::optional<Decoded> DecodeVorbis(const std::uint8_t* bytes, std::size_t size);

// Recognises the content ("RIFF....WAVE" or "OggS") and decodes it; the name plays no part.
std::optional<Decoded> DecodeByContent(const std::uint8_t* bytes, std::size_t size);

}  // namespace audio
