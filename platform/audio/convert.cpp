#include "audio/convert.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace audio {
namespace {

// A converted sound larger than this is refused (its size is known before it is made).
constexpr std::uint64_t kMaxConvertedBytes = std::uint64_t{1} << 30;
// Conversion works through the samples in pieces of this many frames.
constexpr std::size_t kConvertChunkFrames = 4096;
constexpr std::size_t kSilenceChunkFrames = 256;

// Moves what the stream has converted so far into `out`, up to the room left there.
bool Drain(SDL_AudioStream* stream, float* out, std::size_t capacity, std::size_t* filled) {
  const int available = SDL_AudioStreamAvailable(stream);
  if (available < 0) return false;
  const std::size_t room = (capacity - *filled) * sizeof(float);
  const std::size_t take = std::min(static_cast<std::size_t>(available), room);
  if (take == 0) return true;
  const int got = SDL_AudioStreamGet(stream, out + *filled, static_cast<int>(take));
  if (got < 0) return false;
  *filled += static_cast<std::size_t>(got) / sizeof(float);
  return true;
}

}  // namespace

std::optional<Converted> Convert(const Decoded& decoded, int rate) {
  const std::uint64_t frames = decoded.Frames();
  const std::uint64_t inRate = static_cast<std::uint64_t>(decoded.rate);
  // The converted length, known before anything is converted; too large a sound is refused here.
  const std::uint64_t outFrames = (frames * static_cast<std::uint64_t>(rate) + inRate - 1) / inRate;
  if (outFrames > kMaxConvertedBytes / (2 * sizeof(float))) return std::nullopt;

  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(decoded.channels),
                                               decoded.rate, AUDIO_F32SYS, 2, rate);
  if (stream == nullptr) return std::nullopt;
  const std::size_t capacity = static_cast<std::size_t>(outFrames) * 2;
  Converted out{std::make_unique_for_overwrite<float[]>(capacity), 0};
  std::size_t filled = 0;
  bool ok = true;
  const std::int16_t* src = decoded.samples.data();
  const std::size_t channels = static_cast<std::size_t>(decoded.channels);
  // Pieces small enough that none makes much more than kConvertChunkFrames frames of output,
  // however far the rate goes up.
  const std::size_t piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      kConvertChunkFrames * inRate / static_cast<std::uint64_t>(rate), 1, kConvertChunkFrames));
  for (std::size_t done = 0; ok && done < frames;) {
    const std::size_t n = std::min<std::size_t>(piece, frames - done);
    ok = SDL_AudioStreamPut(stream, src + done * channels,
                            static_cast<int>(n * channels * sizeof(std::int16_t))) == 0 &&
         Drain(stream, out.samples.get(), capacity, &filled);
    done += n;
  }
  // SDL's resampler keeps the last few hundred input frames back as look-ahead, and a flush does
  // not let them out: silence is fed after the sound until its end has come through; what comes
  // after the sound's own length is not taken. (Without resampling nothing is held back.)
  const std::size_t silenceFrames = std::min(piece, kSilenceChunkFrames);
  const std::vector<std::int16_t> silence(silenceFrames * channels, 0);
  const std::uint64_t maxSilence =
      4 * (512 * (inRate / static_cast<std::uint64_t>(rate) + 1)) + 4096;
  for (std::uint64_t fed = 0; ok && filled < capacity && fed < maxSilence; fed += silenceFrames) {
    ok = SDL_AudioStreamPut(stream, silence.data(),
                            static_cast<int>(silence.size() * sizeof(std::int16_t))) == 0 &&
         Drain(stream, out.samples.get(), capacity, &filled);
  }
  if (ok && filled < capacity) {
    ok = SDL_AudioStreamFlush(stream) == 0 && Drain(stream, out.samples.get(), capacity, &filled);
  }
  SDL_FreeAudioStream(stream);
  if (!ok) return std::nullopt;
  out.frames = filled / 2;
  return out;
}

}  // namespace audio
