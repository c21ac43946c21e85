/*
 * Runs a decoded 16-bit sound through SDL's audio stream and returns stereo floats at the
 * requested rate, or nothing when no stream can be created. The output's length is fixed first;
 * after each put a drain moves what is ready into that buffer, and trailing silence pushes out
 * what the resampler still holds.
 */
#include "sdl_stream_convert.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace benchconvert {

std::optional<audio::Converted> SdlStream(const audio::Decoded& decoded, int rate,
                                          std::size_t pieceFrames) {
  const std::size_t frames = decoded.Frames();
  const std::uint64_t inRate = static_cast<std::uint64_t>(decoded.rate);
  // Rounds up so that a partial last frame keeps its place: 1 frame from 44100 to 48000 Hz gives
  // (48000 + 44099) / 44100 = 2.
  const std::size_t outFrames = static_cast<std::size_t>((frames * rate + inRate - 1) / inRate);
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(decoded.channels),
                                               decoded.rate, AUDIO_F32SYS, 2, rate);
  if (stream == nullptr) return std::nullopt;
  audio::Converted out{std::make_unique_for_overwrite<float[]>(outFrames * 2), outFrames};
  std::size_t filled = 0;
  const auto drain = [&] {
    const int available = SDL_AudioStreamAvailable(stream);
    // Bytes here, while `filled` counts floats. The room left caps the read, so surplus from the
    // silence cannot overrun the buffer.
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(available),
                                                   (outFrames * 2 - filled) * sizeof(float));
    if (take > 0) {
      filled += static_cast<std::size_t>(
                    SDL_AudioStreamGet(stream, out.samples.get() + filled, static_cast<int>(take))) /
                sizeof(float);
    }
  };
  const std::size_t channels = static_cast<std::size_t>(decoded.channels);
  // `pieceFrames` is measured at the output rate: 4096 from 44100 to 48000 Hz puts 3763 input
  // frames. The floor of 1 keeps the loop advancing.
  const std::size_t piece = std::clamp<std::size_t>(pieceFrames * inRate / rate, 1, pieceFrames);
  for (std::size_t done = 0; done < frames; done += piece) {
    const std::size_t n = std::min(piece, frames - done);
    SDL_AudioStreamPut(stream, decoded.samples.data() + done * channels,
                       static_cast<int>(n * channels * sizeof(std::int16_t)));
    drain();
  }
  const std::vector<std::int16_t> silence(256 * channels, 0);
  for (int i = 0; i < 64 && filled < outFrames * 2; ++i) {
    SDL_AudioStreamPut(stream, silence.data(), static_cast<int>(silence.size() * 2));
    drain();
  }
  SDL_FreeAudioStream(stream);
  return out;
}

std::optional<audio::Converted> SdlStreamInPieces(const audio::Decoded& decoded, int rate) {
  return SdlStream(decoded, rate, kSdlStreamPieceFrames);
}
std::optional<audio::Converted> SdlStreamAtOnce(const audio::Decoded& decoded, int rate) {
  return SdlStream(decoded, rate, std::size_t{1} << 30);
}

}  // namespace benchconvert
