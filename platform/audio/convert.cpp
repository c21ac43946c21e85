#include "audio/convert.h"

#include <soxr.h>

#include <algorithm>
#include <cstdint>

namespace audio {
namespace {

// A converted sound larger than this is refused (its size is known before it is made).
constexpr std::uint64_t kMaxConvertedBytes = std::uint64_t{1} << 30;
constexpr float kSixteenBitScale = 1.0f / 32768.0f;

// libsoxr's high-quality recipe (a 20-bit filter: its stop band and ripple lie below what 16-bit
// samples hold) with intermediate phase. Drums are transients: a linear-phase filter rings before
// every attack (at 44.1 to 48 kHz, up to -18 dB of the attack's peak for about 1.2 ms), the
// intermediate-phase one far less (-38 dB, 0.5 ms), with the same residual on steady tones and the
// attack's peak on the same frame. (bench/audio/convert_quality.cpp measures all four recipes.)
soxr_quality_spec_t Quality() { return soxr_quality_spec(SOXR_HQ, SOXR_INTERMEDIATE_PHASE); }

// A mono sound, converted into the first half of `samples`, spread to both sides in place (from
// the end, so nothing is overwritten before it is read).
void SpreadMonoToStereo(float* samples, std::size_t frames) {
  for (std::size_t f = frames; f-- > 0;) {
    samples[2 * f] = samples[f];
    samples[2 * f + 1] = samples[f];
  }
}

// Source frames handed to libsoxr per call. In pieces, its buffers stay this small and the
// converted frames go straight to their place: a long sound costs time in proportion to its length
// under any allocator (one call with the whole sound grows libsoxr's buffers a realloc at a time).
constexpr std::size_t kPieceFrames = 8192;
// Output frames offered per call: libsoxr works until it has filled what it is offered, so an
// offer of the whole remaining sound would make it keep the whole conversion in its own buffers.
constexpr std::size_t kPieceRoom = 4 * kPieceFrames;

// Feeds `frames` source frames to `converter` piece by piece, then flushes the filter's tail;
// returns how many of the `room` output frames were written (libsoxr gives the output from the
// moment of the first source frame on). A failure is left in `error`.
std::size_t Resample(soxr_t converter, const std::int16_t* src, std::size_t frames,
                     std::size_t channels, float* out, std::size_t room, soxr_error_t& error) {
  std::size_t fed = 0, made = 0;
  while (fed < frames && made < room) {
    std::size_t used = 0, done = 0;
    error = soxr_process(converter, src + fed * channels, std::min(kPieceFrames, frames - fed),
                         &used, out + made * channels, std::min(kPieceRoom, room - made), &done);
    if (error != nullptr) return made;
    fed += used;
    made += done;
    if (used == 0 && done == 0) break;  // nothing taken, nothing given: the output is full
  }
  while (made < room) {  // the tail: no more input
    std::size_t done = 0;
    error = soxr_process(converter, nullptr, 0, nullptr, out + made * channels,
                         std::min(kPieceRoom, room - made), &done);
    if (error != nullptr || done == 0) break;
    made += done;
  }
  return made;
}

}  // namespace

std::uint64_t ConvertedFrames(std::uint64_t frames, int inRate, int outRate) {
  const std::uint64_t in = static_cast<std::uint64_t>(inRate);
  return (frames * static_cast<std::uint64_t>(outRate) + in / 2) / in;
}

std::optional<Converted> Convert(const Decoded& decoded, int rate) {
  if (decoded.rate <= 0 || rate <= 0 || decoded.channels < 1 || decoded.channels > 2) {
    return std::nullopt;
  }
  const std::size_t frames = decoded.Frames();
  const std::size_t channels = static_cast<std::size_t>(decoded.channels);
  // The converted length, known before anything is converted; too large a sound is refused here.
  const std::uint64_t outFrames = ConvertedFrames(frames, decoded.rate, rate);
  if (outFrames > kMaxConvertedBytes / (2 * sizeof(float))) return std::nullopt;

  Converted out{std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(outFrames) * 2),
                static_cast<std::size_t>(outFrames)};
  float* const samples = out.samples.get();
  const std::int16_t* const src = decoded.samples.data();
  if (decoded.rate == rate) {
    for (std::size_t i = 0; i < frames * channels; ++i) samples[i] = src[i] * kSixteenBitScale;
  } else if (outFrames > 0) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = Quality();
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    const soxr_t converter = soxr_create(decoded.rate, rate, static_cast<unsigned>(channels), &error,
                                         &io, &quality, &runtime);
    if (error != nullptr) return std::nullopt;
    const std::size_t made = Resample(converter, src, frames, channels, samples,
                                      static_cast<std::size_t>(outFrames), error);
    soxr_delete(converter);
    if (error != nullptr) return std::nullopt;
    // The filter's tail can end a frame short of the rounded length: that frame is silence.
    std::fill(samples + made * channels, samples + outFrames * channels, 0.0f);
  }
  if (channels == 1) SpreadMonoToStereo(samples, out.frames);
  return out;
}

}  // namespace audio
