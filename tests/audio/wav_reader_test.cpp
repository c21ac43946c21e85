// The RIFF WAVE reader over hand-made files: what it accepts decodes to exact samples, rate and
// channel count; everything else is refused.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <climits>

#include "audio/decode.h"
#include "wav_fixture.h"

namespace {

using namespace wavfixture;

// A decoded sound as the tests compare it. The samples of all channels share one vector in file
// order, so six samples are six mono frames but only three stereo ones.
struct Expected {
  int rate;
  int channels;
  std::vector<std::int16_t> samples;
};

// One row of the table: a whole file in memory and the outcome both decoding entry points must
// give for it. The name also becomes part of the test's name, which limits the characters it may
// use.
struct WavCase {
  const char* name;
  Bytes file;
  std::optional<Expected> expected;  // nothing: refused
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of WavCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

// A chunk the reader has to step over, under the given id. The body counts up from 0xA0 so that it
// is not mistaken for zero padding; at the sizes used here, ten bytes at most, the values do not
// wrap.
Chunk Other(const char* id, std::size_t size) {
  Bytes body(size);
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(0xA0 + i);
  return Chunk{id, body, std::nullopt, true};
}

// Both ends of the 16-bit range and the values around zero, so a slip in sign, byte order or
// scaling shows. The count is even, which lets the same list serve as whole stereo frames.
const std::vector<std::int16_t> kRamp = {0, 1, -1, 32767, -32768, 1234};

std::vector<WavCase> Cases() {
  // Eight-bit samples are stored unsigned and expected as (v - 128) * 256: 0 gives -32768, 128
  // gives 0, and 255 gives 32512, not 32767. An incomplete last frame is dropped: seven bytes of
  // 16-bit stereo hold one whole frame of four, so two samples come out.
  std::vector<WavCase> cases = {
      // Sample formats and layouts.
      {"Mono16", Wav16(1, 44100, kRamp), Expected{44100, 1, kRamp}},
      {"Stereo16", Wav16(2, 48000, kRamp), Expected{48000, 2, kRamp}},
      {"Mono8", Riff({Fmt(1, 1, 8000, 8), Data({0, 128, 255, 1, 127})}),
       Expected{8000, 1, {-32768, 0, 32512, -32512, -256}}},
      {"Stereo8OddRate", Riff({Fmt(1, 2, 12345, 8), Data({0, 255, 128, 129})}),
       Expected{12345, 2, {-32768, 32512, 0, 256}}},
      {"VeryLowRate", Wav16(1, 1, {5, 6}), Expected{1, 1, {5, 6}}},
      {"HighestRate", Wav16(1, INT_MAX, {5}), Expected{INT_MAX, 1, {5}}},
      {"FormatWithExtraBytes", Riff({Fmt(1, 1, 22050, 16, {0, 0}), Data(Samples16({7, -7}))}),
       Expected{22050, 1, {7, -7}}},
      {"EmptyData", Wav16(2, 44100, {}), Expected{44100, 2, {}}},

      // Chunk layout.
      {"ChunkBeforeFormat",
       Riff({Other("LIST", 10), Fmt(1, 1, 44100, 16), Data(Samples16({1, 2}))}),
       Expected{44100, 1, {1, 2}}},
      {"OddChunkBeforeFormat",
       Riff({Other("junk", 3), Fmt(1, 1, 44100, 16), Data(Samples16({1, 2}))}),
       Expected{44100, 1, {1, 2}}},
      {"OddChunkBetween", Riff({Fmt(1, 2, 44100, 8), Other("bext", 5), Data({10, 20})}),
       Expected{44100, 2, {(10 - 128) * 256, (20 - 128) * 256}}},
      {"ChunksAfterData",
       Riff({Fmt(1, 1, 44100, 16), Data(Samples16({3, 4})), Other("LIST", 7), Other("id3 ", 4)}),
       Expected{44100, 1, {3, 4}}},
      {"DataBeforeFormat", Riff({Data(Samples16({8, 9})), Fmt(1, 1, 32000, 16)}),
       Expected{32000, 1, {8, 9}}},
      {"OddDataBeforeFormat", Riff({Data({200, 100, 50}), Fmt(1, 1, 32000, 8)}),
       Expected{32000, 1, {(200 - 128) * 256, (100 - 128) * 256, (50 - 128) * 256}}},
      {"SecondDataIgnored",
       Riff({Fmt(1, 1, 44100, 16), Data(Samples16({1})), Data(Samples16({2, 3}))}),
       Expected{44100, 1, {1}}},
      {"SecondFormatIgnored",
       Riff({Fmt(1, 1, 44100, 16), Fmt(3, 2, 8000, 32), Data(Samples16({1}))}),
       Expected{44100, 1, {1}}},
      {"RiffSizeUnderstated",
       [] {
         Bytes b = Wav16(1, 44100, {1, 2});
         // Bytes 4 to 7 are the little-endian RIFF size. A value of 4 covers just the "WAVE" tag,
         // so a reader that stopped there would find no chunks; the expected samples require it to
         // go by the bytes it was given.
         b[4] = 4, b[5] = b[6] = b[7] = 0;
         return b;
       }(),
       Expected{44100, 1, {1, 2}}},

      // Partial and over-long data.
      {"PartialLastFrameStereo16", Riff({Fmt(1, 2, 44100, 16), Data({1, 0, 2, 0, 3, 0, 4})}),
       Expected{44100, 2, {1, 2}}},
      {"PartialLastFrameMono16", Riff({Fmt(1, 1, 44100, 16), Data({1, 0, 2, 0, 3})}),
       Expected{44100, 1, {1, 2}}},
      {"PartialLastFrameStereo8", Riff({Fmt(1, 2, 44100, 8), Data({128, 129, 130})}),
       Expected{44100, 2, {0, 256}}},
      {"DataClaimsMoreThanFile",
       Riff({Fmt(1, 1, 44100, 16), Chunk{"data", Samples16({5, 6}), 1000, true}}),
       Expected{44100, 1, {5, 6}}},
      {"DataClaimsMoreWithPartialFrame",
       Riff({Fmt(1, 2, 44100, 16), Chunk{"data", {1, 0, 2, 0, 3}, 0xFFFFFFFFu, false}}),
       Expected{44100, 2, {1, 2}}},
      {"DataClaimsMoreBeforeFormat",  // the claim runs past the end, so the format is never reached
       Riff({Chunk{"data", Samples16({5, 6}), 1000, true}, Fmt(1, 1, 44100, 16)}), std::nullopt},

      // Refused encodings.
      {"Float32", Riff({Fmt(3, 2, 44100, 32), Data(Bytes(16))}), std::nullopt},
      {"Adpcm", Riff({Fmt(2, 1, 44100, 4, {2, 0, 0, 0}), Data(Bytes(16))}), std::nullopt},
      {"Extensible", Riff({Fmt(0xFFFE, 2, 44100, 16, Bytes(24)), Data(Bytes(16))}), std::nullopt},
      {"Pcm24", Riff({Fmt(1, 2, 44100, 24), Data(Bytes(12))}), std::nullopt},
      {"Pcm32", Riff({Fmt(1, 2, 44100, 32), Data(Bytes(16))}), std::nullopt},
      {"Pcm12", Riff({Fmt(1, 1, 44100, 12), Data(Bytes(16))}), std::nullopt},
      {"ThreeChannels", Riff({Fmt(1, 3, 44100, 16), Data(Bytes(12))}), std::nullopt},
      {"SixChannels8", Riff({Fmt(1, 6, 44100, 8), Data(Bytes(12))}), std::nullopt},
      {"ZeroChannels", Riff({Fmt(1, 0, 44100, 16), Data(Bytes(4))}), std::nullopt},
      {"ZeroRate", Riff({Fmt(1, 1, 0, 16), Data(Bytes(4))}), std::nullopt},
      {"RateBeyondInt", Riff({Fmt(1, 1, 0x80000000u, 16), Data(Bytes(4))}), std::nullopt},

      // Refused structures.
      {"NoFormat", Riff({Data(Samples16({1, 2}))}), std::nullopt},
      {"NoData", Riff({Fmt(1, 1, 44100, 16)}), std::nullopt},
      {"ShortFormat", Riff({Chunk{"fmt ", Bytes(14), std::nullopt, true}, Data(Bytes(4))}),
       std::nullopt},
      {"FormatCutOff", [] {
         Bytes b = Riff({Fmt(1, 1, 44100, 16)});
         // Takes the last three bytes off the format chunk's body while its header still claims
         // the full length.
         b.erase(b.end() - 3, b.end());
         return b;
       }(), std::nullopt},
      {"ChunkHeaderCutOff", [] {
         Bytes b = Riff({Other("LIST", 2)});
         // Four id bytes and one of the four size bytes: five bytes of an eight-byte chunk header,
         // so the size cannot be read whole.
         b.insert(b.end(), {'f', 'm', 't', ' ', 16});
         return b;
       }(), std::nullopt},
      {"OnlyRiffHeader", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt},
      {"ShorterThanHeader", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, std::nullopt},
      {"Empty", Bytes{}, std::nullopt},
      {"NotWave", Riff({Fmt(1, 1, 44100, 16), Data(Samples16({1}))}, "AVI "), std::nullopt},
      {"BigEndianRifx", [] {
         Bytes b = Wav16(1, 44100, {1});
         // Only the tag changes; the fields stay little-endian, so the refusal has to come from
         // the tag itself.
         b[3] = 'X';
         return b;
       }(), std::nullopt},
  };
  return cases;
}

class WavReader : public testing::TestWithParam<WavCase> {};

// Each file goes through DecodeWav directly and through DecodeByContent, which must agree on
// whether to accept it and on the samples.
TEST_P(WavReader, DecodesOrRefuses) {
  const WavCase& c = GetParam();
  const auto decoded = audio::DecodeWav(c.file.data(), c.file.size());
  const auto byContent = audio::DecodeByContent(c.file.data(), c.file.size());
  if (!c.expected) {
    EXPECT_FALSE(decoded.has_value());
    EXPECT_FALSE(byContent.has_value());
    return;
  }
  // ASSERT rather than EXPECT, because the lines below dereference the optional and that is
  // undefined when it is empty.
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->rate, c.expected->rate);
  EXPECT_EQ(decoded->channels, c.expected->channels);
  EXPECT_EQ(decoded->samples, c.expected->samples);
  ASSERT_TRUE(byContent.has_value());
  EXPECT_EQ(byContent->samples, c.expected->samples);
}

INSTANTIATE_TEST_SUITE_P(Files, WavReader, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<WavCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique, so a new row must keep to that.
                           return info.param.name;
                         });

// A file's own bytes, cut anywhere, never decode to more than the file holds and never crash.
TEST(WavReaderCuts, EveryPrefixOfAFileIsReadSafely) {
  const Bytes file =
      Riff({Other("LIST", 5), Fmt(1, 2, 44100, 16), Data(Samples16({1, 2, 3, 4, 5, 6}))});
  // Runs from no bytes at all, where the vector's data pointer may be null, up to and including
  // the complete file.
  for (std::size_t size = 0; size <= file.size(); ++size) {
    // A copy of its own for each length, so that a memory checker can notice a read past the cut.
    // Passing a smaller size over the full buffer would hide it.
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    const auto decoded = audio::DecodeWav(cut.data(), cut.size());
    // The data chunk comes last and its body is six 16-bit samples, 12 bytes. A cut exactly here
    // leaves the data header whole with nothing after it, which must decode to zero samples rather
    // than be refused.
    const std::size_t dataStart = file.size() - 12;
    if (size < dataStart) {
      EXPECT_FALSE(decoded.has_value()) << size;
    } else {
      ASSERT_TRUE(decoded.has_value()) << size;
      // A stereo frame takes four bytes, and the integer division drops a partial one: with seven
      // data bytes left, 7 / 4 * 2 gives 2 samples.
      EXPECT_EQ(decoded->samples.size(), (size - dataStart) / 4 * 2) << size;
    }
  }
}

// A data chunk that really holds more than 1 GiB of decoded samples is refused without the
// samples being allocated. The bytes are a mapping of untouched zero pages, so the test itself
// needs no memory for them.
TEST(WavReaderLimits, RefusesSoundsOverOneGibibyte) {
  // 2^29 frames would decode to exactly 1 GiB; the extra one makes it 1,073,741,826 bytes, just
  // over the limit.
  const std::size_t frames = (std::size_t{1} << 29) + 1;  // 8-bit mono: 2 bytes each once decoded
  // The 44 bytes are the 12-byte RIFF header, the 24-byte format chunk and the 8-byte data chunk
  // header. They must match the header built below, or the claimed data size would not fit the
  // mapping.
  const std::size_t size = 44 + frames;
#ifdef _WIN32
  void* map = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(map, nullptr);
#else
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // mmap reports failure with MAP_FAILED, which is not a null pointer, so a null check would miss
  // it.
  ASSERT_NE(map, MAP_FAILED);
#endif
  auto* bytes = static_cast<std::uint8_t*>(map);
  // The data chunk gets an empty body but claims all the frames; the zero bytes of the mapping
  // after the header stand as that body. Copying the header in writes to the start of the mapping
  // only.
  const Bytes header =
      Riff({Fmt(1, 1, 8000, 8), Chunk{"data", {}, static_cast<std::uint32_t>(frames), false}});
  std::copy(header.begin(), header.end(), bytes);
  // EXPECT lets the test carry on after a failure, so the mapping is still released below.
  EXPECT_FALSE(audio::DecodeWav(bytes, size).has_value());
#ifdef _WIN32
  // With MEM_RELEASE the size has to be 0 and the address the one VirtualAlloc returned; otherwise
  // the call fails and the region stays allocated.
  VirtualFree(map, 0, MEM_RELEASE);
#else
  munmap(map, size);
#endif
}

}  // namespace
