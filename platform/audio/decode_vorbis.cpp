// Ogg Vorbis decoding from memory through libvorbisfile.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "audio/decode.h"

namespace audio {
namespace {

struct MemorySource {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t pos;
};

std::size_t Read(void* dst, std::size_t itemSize, std::size_t count, void* source) {
  auto* src = static_cast<MemorySource*>(source);
  if (itemSize == 0) return 0;
  const std::size_t items = std::min(count, (src->size - src->pos) / itemSize);
  std::memcpy(dst, src->bytes + src->pos, items * itemSize);
  src->pos += items * itemSize;
  return items;
}

// Without seek and tell, vorbisfile treats the stream as unseekable and cannot tell its length.
int Seek(void* source, ogg_int64_t offset, int whence) {
  auto* src = static_cast<MemorySource*>(source);
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<ogg_int64_t>(src->pos);
      break;
    case SEEK_END:
      base = static_cast<ogg_int64_t>(src->size);
      break;
    default:
      return -1;
  }
  if (offset < -base || offset > static_cast<ogg_int64_t>(src->size) - base) return -1;
  src->pos = static_cast<std::size_t>(base + offset);
  return 0;
}

long Tell(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

// Where each channel of a stream with more than two goes when it is folded down to stereo, in
// Vorbis channel order: 'L' left, 'R' right, 'C' both, '-' neither (the LFE channel).
const char* StereoFold(int channels) {
  switch (channels) {
    case 3:
      return "LCR";
    case 4:
      return "LRLR";
    case 5:
      return "LCRLR";
    case 6:
      return "LCRLR-";
    case 7:
      return "LCRLRC-";
    case 8:
      return "LCRLRLR-";
    default:
      return nullptr;  // no defined order: the first two channels are left and right
  }
}

struct VorbisFile {
  OggVorbis_File file{};
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&file);
  }
};

constexpr std::uint64_t kMaxSamples = kMaxDecodedBytes / sizeof(std::int16_t);

}  // namespace

std::optional<Decoded> DecodeVorbis(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0) return std::nullopt;
  MemorySource source{bytes, size, 0};
  const ov_callbacks callbacks{Read, Seek, nullptr, Tell};
  VorbisFile vf;
  if (ov_open_callbacks(&source, &vf.file, nullptr, 0, callbacks) != 0) return std::nullopt;
  vf.open = true;

  const vorbis_info* info = ov_info(&vf.file, 0);
  if (info == nullptr || info->channels < 1 || info->rate <= 0 || info->rate > INT_MAX) {
    return std::nullopt;
  }
  const int channels = info->channels;
  const long rate = info->rate;

  Decoded out;
  out.rate = static_cast<int>(rate);
  out.channels = channels == 1 ? 1 : 2;

  // The stream's own length, when it can tell it, sizes the result once; a length over the limit
  // is refused before anything is allocated.
  const ogg_int64_t total = ov_pcm_total(&vf.file, -1);
  if (total > 0) {
    const std::uint64_t expected = static_cast<std::uint64_t>(total) * out.channels;
    if (expected > kMaxSamples) return std::nullopt;
    if (!WithinFileCost(static_cast<std::uint64_t>(total), out.rate, size)) return std::nullopt;
    out.samples.reserve(static_cast<std::size_t>(expected));
  }

  const char* fold = StereoFold(channels);
  std::array<std::int16_t, 8192> buffer;
  for (;;) {
    int link = 0;
    const long got = ov_read(&vf.file, reinterpret_cast<char*>(buffer.data()),
                             static_cast<int>(sizeof(buffer)), 0 /*little endian*/, 2, 1, &link);
    if (got == 0) break;
    if (got == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
    if (got < 0) return std::nullopt;
    // A chained stream whose next part has another layout or rate ends the sound there.
    const vorbis_info* now = ov_info(&vf.file, link);
    if (now == nullptr || now->channels != channels || now->rate != rate) break;

    const std::size_t frames = static_cast<std::size_t>(got) / (sizeof(std::int16_t) * channels);
    if (out.samples.size() + std::uint64_t{frames} * out.channels > kMaxSamples)
      return std::nullopt;
    // A stream that cannot tell its length is held to the same bound as it decodes.
    if (!WithinFileCost(out.samples.size() / out.channels + frames, out.rate, size))
      return std::nullopt;
    const std::int16_t* src = buffer.data();
    if (channels <= 2) {
      out.samples.insert(out.samples.end(), src, src + frames * channels);
      continue;
    }
    for (std::size_t f = 0; f < frames; ++f, src += channels) {
      int left = 0, right = 0, leftCount = 0, rightCount = 0;
      for (int c = 0; c < channels; ++c) {
        const char side = fold ? fold[c] : (c == 0 ? 'L' : c == 1 ? 'R' : '-');
        if (side == 'L' || side == 'C') left += src[c], ++leftCount;
        if (side == 'R' || side == 'C') right += src[c], ++rightCount;
      }
      out.samples.push_back(static_cast<std::int16_t>(left / leftCount));
      out.samples.push_back(static_cast<std::int16_t>(right / rightCount));
    }
  }
  return out;
}

}  // namespace audio
