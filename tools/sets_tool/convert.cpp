/*
 * Turns one sound file into a 16-bit WAV voice. Shape does the shared work: it reads the whole
 * source as doubles, folds more than two channels to stereo, trims leading silence and normalises.
 * VoicePeak only measures that result, while ConvertVoice goes on to apply the balance gain,
 * dither, round and write it. Two things travel with the samples: a flag that decides whether
 * dither is needed, and a list of phrases that ends up in the report text. Failures come back as
 * text, and the output is not opened until every earlier step has succeeded.
 */
#include "convert.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fs/files.h"
#include "fs/sound_file.h"
#include "report.h"
#include "verdict.h"

namespace setstool {
namespace {

// A voice larger than this (16-bit samples) would be refused by the player.
constexpr std::uint64_t kMaxVoiceBytes = std::uint64_t{1} << 30;
// Frames per read; the stop flag is looked at once per block, so this also sets how quickly a read
// can be interrupted.
constexpr sf_count_t kReadFrames = 4096;

// Drops the result of sf_close, which is fine for reading; ConvertVoice closes its output by hand
// because there the result matters.
struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// Takes either the container part or the sample part of a format, not both combined: libsndfile
// looks up one or the other. The command needs no open file, hence the null handle, and returns 0
// on success.
std::string FormatName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
    return "unknown format";
  }
  return info.name;
}

// Sources whose samples are whole 16-bit values already: converting them needs no dither.
bool ExactInSixteenBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return true;
    default:
      return false;
  }
}

// Which side each channel of a many-channel file goes to: (left gain, right gain).
std::vector<std::pair<double, double>> FoldGains(SNDFILE* file, int channels) {
  std::vector<std::pair<double, double>> gains(static_cast<std::size_t>(channels), {1.0, 1.0});
  std::vector<int> map(static_cast<std::size_t>(channels));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                 static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
    return gains;  // no known layout: every channel to both sides
  }
  // The square root of one half: a channel sent to both sides at this gain keeps its total power,
  // since 0.707² + 0.707² = 1. It serves centre, LFE and any position not listed as left or right.
  constexpr double kHalfPower = 0.70710678118654752;
  for (std::size_t c = 0; c < map.size(); ++c) {
    switch (map[c]) {
      case SF_CHANNEL_MAP_LEFT:
      case SF_CHANNEL_MAP_FRONT_LEFT:
      case SF_CHANNEL_MAP_REAR_LEFT:
      case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
      case SF_CHANNEL_MAP_SIDE_LEFT:
      case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
      case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        gains[c] = {1.0, 0.0};
        break;
      case SF_CHANNEL_MAP_RIGHT:
      case SF_CHANNEL_MAP_FRONT_RIGHT:
      case SF_CHANNEL_MAP_REAR_RIGHT:
      case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
      case SF_CHANNEL_MAP_SIDE_RIGHT:
      case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
      case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        gains[c] = {0.0, 1.0};
        break;
      default:
        gains[c] = {kHalfPower, kHalfPower};
        break;
    }
  }
  return gains;
}

// Triangular (TPDF) dither of +-1 step, from a small fixed-seed generator so that the same input
// always gives the same voice.
class Dither {
 public:
  // The difference of two even draws from [0, 1) lies between -1 and 1 and is most often near 0,
  // which gives the triangular shape.
  double Next() { return Uniform() - Uniform(); }

 private:
  // A xorshift64* step; its top 53 bits, scaled by 2^-53, fill a double's precision and stay below
  // 1. The state must start non-zero, because zero would only ever produce zero.
  double Uniform() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

ConvertResult Failed(const std::string& text) { return {false, text}; }

// Uses magnitudes, so a deep negative swing counts too; an empty or all-zero voice gives 0, which
// callers must not divide by.
double PeakOf(const std::vector<double>& samples) {
  double peak = 0;
  for (const double s : samples) peak = std::max(peak, std::abs(s));
  return peak;
}

// The samples of a voice before they become 16 bits: read, folded to stereo, trimmed and
// normalised as the options ask, and what was done to them.
struct Shaped {
  std::vector<double> samples;  // interleaved, in [-1, 1] where the source was
  SF_INFO info{};               // of the source
  int channels = 0;             // of the voice: 1 or 2
  bool changed = false;         // whether the samples are finer than whole 16-bit steps
  std::vector<std::string> done;
  std::string error;            // when it failed; nothing else is set then
};

Shaped Failure(const std::string& text) {
  Shaped s;
  s.error = text;
  return s;
}

// The order of steps matters: folding comes before trimming and normalising, so both of those
// judge the samples the voice will really hold. options.gain is not applied here.
Shaped Shape(const std::string& input, const ConvertOptions& options,
             const std::atomic<bool>& stop) {
  const fs::PathKind kind = fs::KindOf(input);
  if (kind.kind == fs::Kind::kNothing || kind.kind == fs::Kind::kLinkToNothing) {
    return Failure("cannot be read: no such file");
  }
  if (kind.kind == fs::Kind::kUnreachable) return Failure("cannot be read: " + kind.error);
  if (kind.kind != fs::Kind::kFile) return Failure("not a regular file");

  SF_INFO info{};
  Sndfile in(fs::OpenSoundFile(input, SFM_READ, &info));
  // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
  if (!in) return Failure(std::string("not a sound file libsndfile reads: ") + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1) return Failure("a sound without channels or rate");
  const int channels = info.channels;
  const int outChannels = std::min(channels, 2);
  // libsndfile reports SF_COUNT_MAX frames when the header does not tell the length; such a file
  // is measured only by reading it.
  const bool lengthKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX;
  // Two bytes per sample of the voice, not of the source: the limit is 536,870,912 frames in mono
  // and 268,435,456 in stereo.
  const auto tooLong = [&](std::uint64_t frames) {
    return frames * static_cast<std::uint64_t>(outChannels) * 2 > kMaxVoiceBytes;
  };
  if (lengthKnown && tooLong(static_cast<std::uint64_t>(info.frames))) {
    return Failure("too long for the player");
  }

  // Read everything, as doubles in [-1, 1] (floating-point sources may go beyond).
  std::vector<double> samples;
  if (lengthKnown) samples.reserve(static_cast<std::size_t>(info.frames) * channels);
  std::vector<double> block(static_cast<std::size_t>(kReadFrames) * channels);
  for (;;) {
    if (stop.load()) return Failure("interrupted");
    const sf_count_t got = sf_readf_double(in.get(), block.data(), kReadFrames);
    if (got <= 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
    // Checked again while reading, since the length may have been unknown at the start.
    if (tooLong(samples.size() / static_cast<std::size_t>(channels))) {
      return Failure("too long for the player");
    }
  }
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  // A read of 0 frames means either the end or an error, so the two are told apart only after the
  // loop.
  if (sf_error(in.get()) != SF_ERR_NO_ERROR) {
    return Failure(std::string("cannot be read to its end: ") + sf_strerror(in.get()));
  }
  if (lengthKnown && frames < static_cast<std::size_t>(info.frames)) {
    return Failure("ends after " + std::to_string(frames) + " of its " +
                  std::to_string(info.frames) + " frames: the file is damaged or cut short");
  }
  if (frames == 0) return Failure("holds no sound");

  std::vector<std::string> done;
  bool changed = !ExactInSixteenBits(info.format);

  // More than two channels: folded to stereo.
  std::vector<double> out;
  if (channels <= 2) {
    out = std::move(samples);
  } else {
    // The channel map is asked of the open file, so `in` may be closed only after this.
    const auto gains = FoldGains(in.get(), channels);
    out.assign(frames * 2, 0.0);
    for (std::size_t f = 0; f < frames; ++f) {
      for (std::size_t c = 0; c < gains.size(); ++c) {
        const double s = samples[f * channels + c];
        out[f * 2] += s * gains[c].first;
        out[f * 2 + 1] += s * gains[c].second;
      }
    }
    samples = {};
    changed = true;
    done.push_back("folded to stereo");
    // The fold adds channels up: lowered when that would clip, unless normalising follows.
    const double peak = PeakOf(out);
    const double ceiling = std::pow(10.0, kNormalizedPeakDbfs / 20.0);
    // For example, a peak of 1.5 is scaled by 0.891 / 1.5 = 0.594, reported as 4.5 dB; a peak of
    // exactly 1.0 is left alone.
    if (peak > 1.0 && !options.normalize) {
      for (double& s : out) s *= ceiling / peak;
      done.push_back("lowered " + Fixed(20 * std::log10(peak / ceiling), 1) +
                     " dB so the fold does not clip");
    }
  }
  in.reset();
  const std::size_t oc = static_cast<std::size_t>(outChannels);

  // Leading silence: cut up to a few frames before the first sample above it, which fade in.
  if (!options.keepSilence) {
    std::size_t first = 0;
    while (first < frames * oc && IsSilence(out[first])) ++first;
    // The search ran over interleaved samples; dividing gives the frame, so stereo sample 41 is
    // frame 20 and neither channel's sound is cut.
    first /= oc;
    if (first >= frames) {
      done.push_back("nothing above " + SilenceText() + ", so no silence trimmed");
    } else if (first > static_cast<std::size_t>(kFadeInFrames)) {
      const std::size_t start = first - kFadeInFrames;
      out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start * oc));
      for (std::size_t f = 0; f < static_cast<std::size_t>(kFadeInFrames); ++f) {
        const double gain = static_cast<double>(f + 1) / (kFadeInFrames + 1);
        for (std::size_t c = 0; c < oc; ++c) out[f * oc + c] *= gain;
      }
      done.push_back(Fixed(1000.0 * static_cast<double>(start) / info.samplerate, 1) +
                     " ms of leading silence trimmed");
    }
  }
  if (options.normalize) {
    // An all-zero voice has no peak to scale from and stays as it is. A peak of 0.5 gets a gain of
    // 0.891 / 0.5 = 1.78, shown as +5.0 dB.
    if (const double peak = PeakOf(out); peak > 0) {
      const double gain = std::pow(10.0, kNormalizedPeakDbfs / 20.0) / peak;
      for (double& s : out) s *= gain;
      changed = true;
      done.push_back("normalised to " + Fixed(kNormalizedPeakDbfs, 1) + " dBFS peak (" +
                     (gain >= 1 ? "+" : "") + Fixed(20 * std::log10(gain), 1) + " dB)");
    }
  }

  Shaped shaped;
  shaped.samples = std::move(out);
  shaped.info = info;
  shaped.channels = outChannels;
  shaped.changed = changed;
  shaped.done = std::move(done);
  return shaped;
}

}  // namespace

// Reads and shapes the whole file just as ConvertVoice does, so the same options give the very
// samples that gain would later multiply. `error` is written on failure and must not be null.
std::optional<double> VoicePeak(const std::string& input, const ConvertOptions& options,
                                const std::atomic<bool>& stop, std::string* error) {
  const Shaped shaped = Shape(input, options, stop);
  if (!shaped.error.empty()) {
    *error = shaped.error;
    return std::nullopt;
  }
  return PeakOf(shaped.samples);
}

ConvertResult ConvertVoice(const std::string& input, const std::string& output,
                           const ConvertOptions& options, const std::atomic<bool>& stop) {
  Shaped shaped = Shape(input, options, stop);
  if (!shaped.error.empty()) return Failed(shaped.error);
  std::vector<double>& out = shaped.samples;
  const SF_INFO& info = shaped.info;
  const int channels = info.channels;
  const int outChannels = shaped.channels;
  const std::size_t oc = static_cast<std::size_t>(outChannels);
  const std::size_t outFrames = out.size() / oc;
  std::vector<std::string>& done = shaped.done;
  bool changed = shaped.changed;

  // A gain of exactly 1 is skipped so that a plain 16-bit source keeps its values and goes without
  // dither.
  if (options.gain != 1.0 && !options.normalize) {
    for (double& s : out) s *= options.gain;
    changed = true;
    done.push_back("level " + std::string(options.gain >= 1 ? "+" : "") +
                   Fixed(20 * std::log10(options.gain), 1) + " dB for the kit's balance");
  }

  // To 16 bits: whole values stay as they are; anything finer is dithered.
  std::vector<std::int16_t> pcm(out.size());
  // A new generator for each voice, so the result does not depend on which voices were converted
  // before.
  Dither dither;
  std::size_t clipped = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Full scale is 32768 steps: 0.5 becomes 16384, and 1.0 lands one above the largest 16-bit
    // value and is held at 32767.
    double v = out[i] * 32768.0;
    // Dither has to go in before the rounding, whose error it spreads into noise.
    if (changed) v += dither.Next();
    v = std::nearbyint(v);
    if (v > 32767.0 || v < -32768.0) {
      // Only samples that were themselves beyond full scale are counted; one at 1.0, or pushed
      // over by dither, is clamped without a message.
      if (std::abs(out[i]) > 1.0) ++clipped;
      v = std::clamp(v, -32768.0, 32767.0);
    }
    pcm[i] = static_cast<std::int16_t>(v);
  }
  if (changed) done.push_back("dithered to 16 bits");
  if (clipped > 0) {
    done.push_back(std::to_string(clipped) +
                   " samples above full scale clipped (--normalize lowers them)");
  }

  SF_INFO outInfo{};
  outInfo.samplerate = info.samplerate;
  outInfo.channels = outChannels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  Sndfile file(fs::OpenSoundFile(output, SFM_WRITE, &outInfo));
  if (!file) return Failed(std::string("cannot write the voice: ") + sf_strerror(nullptr));
  if (sf_writef_short(file.get(), pcm.data(), static_cast<sf_count_t>(outFrames)) !=
      static_cast<sf_count_t>(outFrames)) {
    return Failed(std::string("cannot write the voice: ") + sf_strerror(file.get()));
  }
  // Closing completes the file and can still fail, so its result is checked. release() gives up
  // ownership first, or the closer would close the handle a second time.
  if (sf_close(file.release()) != 0) return Failed("cannot write the voice");

  // Describes the source before the arrow and the voice after it; the length is the voice's, after
  // trimming, so 22050 frames at 44100 Hz read 500.0 ms.
  std::string text = FormatName(info.format & SF_FORMAT_TYPEMASK) + ", " +
                     FormatName(info.format & SF_FORMAT_SUBMASK) + ", " + ChannelsText(channels) +
                     ", " + std::to_string(info.samplerate) + " Hz -> 16-bit WAV, " +
                     ChannelsText(outChannels) + ", " + std::to_string(info.samplerate) +
                     " Hz, length " +
                     Fixed(1000.0 * static_cast<double>(outFrames) / info.samplerate, 1) + " ms";
  for (const std::string& d : done) text += ", " + d;
  return {true, text};
}

}  // namespace setstool
