/*
 * Judges a voice file by first letting the player load it, and looks for a reason only when that
 * fails. A loaded sound is measured from its decoded samples, with the file's first bytes giving
 * just the format and bit depth. For a silent one, JudgeVoice rules out trouble with the path
 * before WhyContentIsRefused reads the header, and libsndfile is asked only where the leading
 * bytes do not settle the format. The explanations never change the verdict.
 */
#include "verdict.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "audio/audio.h"
#include "audio/prepare.h"
#include "fs/files.h"
#include "fs/fs.h"
#include "fs/sound_file.h"

namespace setstool {

std::optional<audio::Decoded> PlayerLoads(const std::string& path) {
  auto prepared = audio::PrepareSound(path, audio::OutputRate());
  if (!prepared) return std::nullopt;
  return std::move(prepared->decoded);
}

namespace {

constexpr const char* kMakeConverts = "`btrx-drums-sets make` converts it";

// Reads a little-endian number; the caller must make sure that both bytes exist. The casts to
// unsigned char keep bytes of 0x80 and above from turning negative: 0x44 0xAC gives 0xAC44, which
// is 44100.
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// The first bytes of a file (enough for its headers).
std::string Head(const std::string& path, std::size_t bytes = 1 << 16) {
  return fs::ReadStart(path, bytes);
}

bool Starts(const std::string& b, const char* tag, std::size_t at = 0) {
  const std::size_t n = std::strlen(tag);
  return b.size() >= at + n && b.compare(at, n, tag) == 0;
}

// The header fields of a WAV file's format chunk.
struct WavFormat {
  bool haveFormat = false, haveData = false;
  std::uint32_t dataBytes = 0;
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  bool extensible = false;
  std::uint16_t subTag = 0;  // the sub-format of an extensible header
};

// Walks the chunks that follow the 12 bytes of "RIFF", size and "WAVE", keeping the first format
// chunk and the first data chunk. Only chunk headers inside `b` are seen, but the sound data
// itself may run far past its end.
WavFormat ReadWavFormat(const std::string& b) {
  WavFormat f;
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::uint32_t length = U32(b, pos + 4);
    const std::size_t body = pos + 8;
    if (!f.haveFormat && Starts(b, "fmt ", pos) && body + 16 <= b.size()) {
      f.haveFormat = true;
      f.tag = U16(b, body);
      f.channels = U16(b, body + 2);
      f.rate = U32(b, body + 4);
      f.bits = U16(b, body + 14);
      if (f.tag == 0xFFFE) {
        f.extensible = true;
        // The sub-format starts 24 bytes into the chunk, and its first two bytes hold the format
        // code that a plain header would have in its tag.
        if (length >= 40 && body + 26 <= b.size()) f.subTag = U16(b, body + 24);
      }
    } else if (!f.haveData && Starts(b, "data", pos)) {
      f.haveData = true;
      f.dataBytes = length;
    }
    // Chunks are padded to an even length, and the pad byte is not counted in `length`: a chunk at
    // 12 with length 5 has its body at 20 and the next chunk at 26. A length of 0 still moves on
    // by eight bytes, so the walk ends.
    pos = body + length + (length & 1u);
  }
  return f;
}

std::string WhyWavIsRefused(const WavFormat& f) {
  // The first matching reason wins, so the order matters: a 6-channel 24-bit file is reported for
  // its channels. The later tests also lean on the earlier ones.
  if (!f.haveFormat) return "damaged WAV: no format chunk";
  const std::uint16_t kind = f.extensible ? f.subTag : f.tag;
  if (f.channels > 2) {
    return std::to_string(f.channels) +
           "-channel WAV: the player takes mono or stereo; `btrx-drums-sets make` folds it to "
           "stereo";
  }
  if (kind == 3) {
    return std::to_string(f.bits) + "-bit floating-point WAV: the player takes 8- or 16-bit; " +
           kMakeConverts;
  }
  if (kind == 1 && f.bits != 8 && f.bits != 16) {
    return std::to_string(f.bits) + "-bit WAV: the player takes 8- or 16-bit; " + kMakeConverts;
  }
  if (f.extensible && kind == 1) {
    return std::to_string(f.bits) +
           "-bit WAV with an extensible header (WAVE_FORMAT_EXTENSIBLE): the player takes only "
           "the plain PCM header; " + kMakeConverts;
  }
  if (kind != 1) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "0x%04X", kind);
    return std::string("compressed WAV (format ") + tag + "): the player takes plain PCM; " +
           kMakeConverts;
  }
  if (f.channels == 0) return "damaged WAV: no channels";
  if (f.rate == 0) return "damaged WAV: a sample rate of 0";
  if (!f.haveData) return "damaged WAV: no sound data";
  // Only 8 or 16 bits get this far, so the product is the size of one frame. For 16-bit stereo
  // that is 4 bytes, and a data chunk of 3 counts as empty.
  if (f.dataBytes < static_cast<std::uint32_t>(f.channels) * (f.bits / 8u)) {
    return "holds no sound: its data chunk is empty";
  }
  return "refused by the player";
}

// The name libsndfile gives the file's format, when libsndfile reads it.
std::optional<std::string> FormatNameByLibsndfile(const std::string& path) {
  // Zeroed because libsndfile expects the format field to be 0 when a file is opened for reading.
  SF_INFO info{};
  SNDFILE* file = fs::OpenSoundFile(path, SFM_READ, &info);
  if (file == nullptr) return std::nullopt;
  sf_close(file);
  SF_FORMAT_INFO format{};
  // The mask leaves the container type alone, without sample encoding or byte order, so the name
  // found is that of the file type.
  format.format = info.format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format) != 0 ||
      format.name == nullptr) {
    return std::nullopt;
  }
  return std::string(format.name);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Stem(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Why a voice file that is not there is missing: a file of nearly that name, when there is one.
std::string WhyMissing(const std::string& setFolder, const std::string& fileName,
                       std::string* found) {
  std::string sameName, sameStem;
  fs::Directory* dir = fs::OpenDirectory(setFolder);
  for (std::string entry; dir != nullptr && !(entry = fs::NextEntry(dir)).empty();) {
    // Both kinds of near match are collected in one pass, since a match in all but case is
    // preferred wherever it is listed. For "Kick.wav", "kick.WAV" is the same name and "Kick.flac"
    // only the same stem.
    if (sameName.empty() && EqualIgnoringCase(entry, fileName)) sameName = entry;
    if (sameStem.empty() && entry != fileName && EqualIgnoringCase(Stem(entry), Stem(fileName))) {
      sameStem = entry;
    }
  }
  fs::CloseDirectory(dir);
  const std::string missing = "no file named " + fileName;
  if (!sameName.empty()) {
    *found = sameName;
    return missing + " \u2014 found " + sameName + "; names are case-sensitive on this system";
  }
  if (!sameStem.empty()) {
    *found = sameStem;
    return missing + " \u2014 found " + sameStem + "; the player reads only " + fileName + "; " +
           kMakeConverts;
  }
  return missing;
}

}  // namespace

std::string WhyContentIsRefused(const std::string& path) {
  const std::string b = Head(path);
  if (b.empty()) return "empty file";
  if (Starts(b, "RIFF") && Starts(b, "WAVE", 8)) return WhyWavIsRefused(ReadWavFormat(b));
  if ((Starts(b, "RF64") || Starts(b, "BW64")) && Starts(b, "WAVE", 8)) {
    return std::string("RF64 WAV is not played; ") + kMakeConverts;
  }
  if (Starts(b, "fLaC")) return std::string("FLAC is not played; ") + kMakeConverts;
  if (Starts(b, "FORM") && (Starts(b, "AIFF", 8) || Starts(b, "AIFC", 8))) {
    return std::string("AIFF is not played; ") + kMakeConverts;
  }
  if (Starts(b, "OggS")) {
    if (b.find("OpusHead") != std::string::npos) {
      return std::string("Ogg Opus is not played (only Ogg Vorbis); ") + kMakeConverts;
    }
    // The literal is split because F is a hex digit: written as one, the escape would swallow it.
    if (b.find("\x7f" "FLAC") != std::string::npos) {
      return std::string("Ogg FLAC is not played (only Ogg Vorbis); ") + kMakeConverts;
    }
    if (b.find("\x01vorbis") == std::string::npos) {
      return "an Ogg stream that is not Vorbis: the player plays only Ogg Vorbis";
    }
    return "damaged Ogg Vorbis stream";
  }
  // An MP3 without an ID3 tag starts with a frame header, whose first eleven bits are set. Other
  // data can begin that way too, so libsndfile has to recognise the file before it is called an
  // MP3.
  if (Starts(b, "ID3") || (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
                           (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0)) {
    if (FormatNameByLibsndfile(path)) return std::string("MP3 is not played; ") + kMakeConverts;
  }
  if (const auto name = FormatNameByLibsndfile(path)) {
    return *name + " is not played; " + kMakeConverts;
  }
  return "not a sound file the player reads: neither WAV nor Ogg Vorbis";
}

PlayFacts FactsOf(const audio::Decoded& decoded, const std::string& bytes) {
  PlayFacts f;
  if (Starts(bytes, "OggS")) {
    f.format = "Ogg Vorbis";
  } else {
    f.format = "WAV";
    const WavFormat wav = ReadWavFormat(bytes);
    if (wav.haveFormat) f.bits = wav.bits;
  }
  f.channels = decoded.channels;
  f.rate = decoded.rate;
  f.frames = decoded.Frames();
  int peak = 0;
  // Widening to int lets -32768 become 32768, which 16 bits cannot hold. That peak gives 0 dBFS,
  // and 16384 gives about -6.
  for (const std::int16_t s : decoded.samples) peak = std::max(peak, std::abs(int{s}));
  f.peakDbfs = peak == 0 ? -std::numeric_limits<double>::infinity()
                         : 20.0 * std::log10(peak / 32768.0);
  std::size_t first = 0;
  while (first < decoded.samples.size() && IsSilence(decoded.samples[first] / 32768.0)) ++first;
  // `first` counts interleaved samples, so it is divided by the channels to give whole frames: in
  // stereo at 44100 Hz, 883 becomes frame 441, or 10 ms. A sound that is silent throughout reports
  // its full length. The minimum of 1 prevents a division by zero.
  const std::size_t channels = static_cast<std::size_t>(std::max(1, decoded.channels));
  f.leadingSilenceMs = decoded.rate > 0 ? 1000.0 * static_cast<double>(first / channels) /
                                              decoded.rate
                                        : 0.0;
  // Clipping: three or more samples in a row of one channel at full scale (-32767 counts as full
  // scale too: many programs scale by 32767).
  for (std::size_t c = 0; c < channels; ++c) {
    std::size_t run = 0;
    // Closes a run: five samples at full scale add five, two add nothing. It is also called after
    // the last sample, or a run reaching the end of the sound would be lost.
    const auto end = [&] {
      if (run >= 3) f.clippedSamples += run;
      run = 0;
    };
    for (std::size_t i = c; i < decoded.samples.size(); i += channels) {
      const int s = decoded.samples[i];
      if (s >= 32767 || s <= -32767) ++run;
      else end();
    }
    end();
  }
  return f;
}

VoiceVerdict JudgeVoice(const std::string& setFolder, const std::string& fileName) {
  VoiceVerdict v;
  const std::string path = setFolder + fileName;
  // The player's answer comes first, so a file that plays is never reported for an oddity in its
  // header.
  if (const auto decoded = PlayerLoads(path)) {
    v.plays = true;
    v.facts = FactsOf(*decoded, Head(path, 4096));
    return v;
  }
  // Silent: say why.
  const fs::PathKind kind = fs::KindOf(path);
  switch (kind.kind) {
    case fs::Kind::kNothing:
      v.why = WhyMissing(setFolder, fileName, &v.found);
      return v;
    case fs::Kind::kUnreachable:
      v.why = "cannot be reached: " + kind.error;
      return v;
    case fs::Kind::kLinkToNothing:
      v.why = "a link to nothing";
      return v;
    case fs::Kind::kFolder:
      v.why = "not a regular file: a folder";
      return v;
    case fs::Kind::kOther:
      v.why = "not a regular file";
      return v;
    case fs::Kind::kFile:
      break;
  }
  if (kind.size == 0) {
    v.why = "empty file";
    return v;
  }
  // Asked before the content is looked at, so that a file that cannot be read is not explained by
  // its bytes.
  if (const std::string why = fs::WhyUnreadable(path); !why.empty()) {
    v.why = "cannot be read: " + why;
    return v;
  }
  v.why = WhyContentIsRefused(path);
  return v;
}

}  // namespace setstool
