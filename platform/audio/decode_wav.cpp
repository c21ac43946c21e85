// RIFF WAVE reader. The chunk structure is followed as RIFF defines it: chunks are walked from
// the "WAVE" tag by their stated length, odd lengths padded to even, in any order ("fmt " may
// follow other chunks, "data" may even come before it). The declared RIFF size is not trusted:
// the walk ends where the bytes end.
#include <climits>
#include <cstring>

#include "audio/decode.h"

namespace audio {
namespace {

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsTag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::size_t kFormatFieldsSize = 16;

}  // namespace

std::optional<Decoded> DecodeWav(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size < 12 || !IsTag(bytes, "RIFF") || !IsTag(bytes + 8, "WAVE")) {
    return std::nullopt;
  }

  bool haveFormat = false, haveData = false;
  std::uint16_t formatTag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t dataOffset = 0, dataBytes = 0;

  std::size_t pos = 12;
  while (!(haveFormat && haveData) && size - pos >= 8) {
    const std::uint8_t* header = bytes + pos;
    const std::uint32_t length = U32(header + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = size - body;
    if (!haveFormat && IsTag(header, "fmt ")) {
      if (length < kFormatFieldsSize || available < kFormatFieldsSize) return std::nullopt;
      formatTag = U16(bytes + body);
      channels = U16(bytes + body + 2);
      rate = U32(bytes + body + 4);
      bits = U16(bytes + body + 14);
      haveFormat = true;
    } else if (!haveData && IsTag(header, "data")) {
      dataOffset = body;
      // A length beyond the end of the bytes keeps what is there.
      dataBytes = length < available ? length : available;
      haveData = true;
    }
    const std::uint64_t next = std::uint64_t{body} + length + (length & 1u);
    if (next > size) break;
    pos = static_cast<std::size_t>(next);
  }

  if (!haveFormat || !haveData) return std::nullopt;
  if (formatTag != kFormatPcm) return std::nullopt;
  if (channels != 1 && channels != 2) return std::nullopt;
  if (bits != 8 && bits != 16) return std::nullopt;
  if (rate == 0 || rate > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;

  const std::size_t bytesPerSample = bits / 8u;
  const std::size_t frameBytes = bytesPerSample * channels;
  const std::uint64_t frames = dataBytes / frameBytes;  // a partial last frame is dropped
  const std::uint64_t sampleCount = frames * channels;
  if (sampleCount > kMaxDecodedBytes / sizeof(std::int16_t)) return std::nullopt;
  if (!WithinFileCost(frames, static_cast<int>(rate), size)) return std::nullopt;

  Decoded out;
  out.rate = static_cast<int>(rate);
  out.channels = channels;
  out.samples.resize(static_cast<std::size_t>(sampleCount));
  const std::uint8_t* src = bytes + dataOffset;
  std::int16_t* dst = out.samples.data();
  if (bits == 8) {
    for (std::size_t i = 0; i < sampleCount; ++i) {
      dst[i] = static_cast<std::int16_t>((src[i] - 128) * 256);
    }
  } else {
    for (std::size_t i = 0; i < sampleCount; ++i) {
      dst[i] = static_cast<std::int16_t>(U16(src + 2 * i));
    }
  }
  return out;
}

}  // namespace audio
