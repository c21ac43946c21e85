// The image facility: embedded files served by name, and pictures decoded from them by content.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"
#include "embedded_fixtures.h"
#include "jpeg_fixtures.h"

namespace {

using fixtures::Bytes;

using fixtures::Embed;
using fixtures::Keep;

// Colour varies in both directions, so swapped channels, rows or columns show up. Red and green
// stay below 255 (at width 37 the last column is 36 * 255 / 37 = 248), while blue wraps: x + y =
// 86 gives 258, stored as 2.
Bytes Gradient(int width, int height) {
  Bytes rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(y * 255 / height);
      p[2] = static_cast<unsigned char>((x + y) * 3);
    }
  }
  return rgb;
}

// The small chunk makes several reads necessary: a 20-byte file comes as 7, 7 and 6 bytes, and the
// read that returns 0 ends the loop.
Bytes ReadAll(image::EmbeddedStream& stream) {
  Bytes out;
  unsigned char chunk[7];
  for (std::size_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;)
    out.insert(out.end(), chunk, chunk + n);
  return out;
}

// The picture the facility must make of a reference decode: RGBA, grey spread, exact (0, 0, 0)
// transparent.
void ExpectPictureOf(const fixtures::Decoded& reference, const image::PictureHandle& picture) {
  // These assertions leave only this helper, not the calling test; they guard the dereferences and
  // the sizes that the loop below relies on.
  ASSERT_TRUE(reference.ok);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, reference.width);
  EXPECT_EQ(picture->height, reference.height);
  EXPECT_EQ(picture->frames, 1);
  EXPECT_TRUE(picture->masked);
  EXPECT_TRUE(picture->filtered);
  EXPECT_EQ(picture->referenceX, 0);
  EXPECT_EQ(picture->referenceY, 0);
  const std::size_t count = static_cast<std::size_t>(reference.width) * reference.height;
  ASSERT_EQ(picture->rgba.size(), count * 4);
  // Wrong pixels are counted and checked once, so a bad picture gives one failure rather than one
  // per pixel.
  int mismatches = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* in = &reference.pixels[i * reference.components];
    // A grey reference has one byte per pixel, so all three channels come from in[0]; in[1] would
    // already be the next pixel.
    const unsigned char r = in[0], g = reference.components == 3 ? in[1] : in[0],
                        b = reference.components == 3 ? in[2] : in[0];
    const unsigned char alpha = (r == 0 && g == 0 && b == 0) ? 0 : 255;
    const std::uint8_t* out = &picture->rgba[i * 4];
    if (out[0] != r || out[1] != g || out[2] != b || out[3] != alpha) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- Embedded files -------------------------------------------------------------------------

TEST(EmbeddedFiles, FirstRegistrationOfANameWins) {
  // Registered names last for the whole process, so this test uses a literal name of its own. The
  // second block differs in both length and content, which makes a replaced registration visible
  // either way.
  const Bytes first = {1, 2, 3, 4}, second = {9, 9};
  ASSERT_TRUE(image::RegisterEmbedded("first-wins.bin", Keep(first), first.size()));
  EXPECT_FALSE(image::RegisterEmbedded("first-wins.bin", Keep(second), second.size()));
  auto stream = image::OpenEmbedded("first-wins.bin");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Length(), first.size());
  EXPECT_EQ(ReadAll(*stream), first);
}

TEST(EmbeddedFiles, UnknownNameAndWritingGiveNothing) {
  const Bytes bytes = {5, 6, 7};
  ASSERT_TRUE(image::RegisterEmbedded("read-only.bin", Keep(bytes), bytes.size()));
  EXPECT_FALSE(image::OpenEmbedded("never-registered.bin"));
  EXPECT_FALSE(image::OpenEmbedded("read-only.bin", image::OpenMode::Write));
  EXPECT_TRUE(image::OpenEmbedded("read-only.bin", image::OpenMode::Read));
}

TEST(EmbeddedFiles, StreamReadsTheBytesInPlaceSeeksBackAndEndsAfterTheLength) {
  // Only the first 20 bytes of a longer block are registered: the stream must stop there.
  Bytes block(32);
  // The bytes all differ (100 to 131), so a read from the wrong position cannot match by chance.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(100 + i);
  const unsigned char* bytes = Keep(block);
  ASSERT_TRUE(image::RegisterEmbedded("stream.bin", bytes, 20));
  auto stream = image::OpenEmbedded("stream.bin");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Position(), 0u);

  unsigned char head[6];
  ASSERT_EQ(stream->Read(head, sizeof head), 6u);
  EXPECT_EQ(std::memcmp(head, bytes, 6), 0);
  const std::size_t remembered = stream->Position();
  unsigned char middle[5];
  ASSERT_EQ(stream->Read(middle, sizeof middle), 5u);

  ASSERT_TRUE(stream->Seek(remembered));
  unsigned char again[5];
  ASSERT_EQ(stream->Read(again, sizeof again), 5u);
  EXPECT_EQ(std::memcmp(again, middle, 5), 0);

  unsigned char rest[64];
  EXPECT_EQ(stream->Read(rest, sizeof rest), 9u);  // 20 - 11
  EXPECT_EQ(std::memcmp(rest, bytes + 11, 9), 0);
  EXPECT_TRUE(stream->AtEnd());
  EXPECT_EQ(stream->Read(rest, sizeof rest), 0u);
  // A seek beyond the length is refused and leaves the position where it was, at the end.
  EXPECT_FALSE(stream->Seek(21));
  EXPECT_EQ(stream->Position(), 20u);
  ASSERT_TRUE(stream->Seek(0));
  EXPECT_EQ(ReadAll(*stream), Bytes(block.begin(), block.begin() + 20));
}

// ---- Picture loading ------------------------------------------------------------------------

TEST(PictureLoading, RgbJpegGivesTheDefaultDecodeAsOpaqueRgba) {
  // Odd sizes, so that the halved chroma does not divide evenly.
  const Bytes jpeg = fixtures::EncodeJpeg(Gradient(37, 23), 37, 23, 3);
  ExpectPictureOf(fixtures::DecodeJpeg(jpeg), image::LoadPicture(Embed(jpeg)));
}

TEST(PictureLoading, GreyJpegIsSpreadOverRedGreenAndBlue) {
  Bytes grey(40 * 24);
  // The left 16 columns are black, exactly two 8-pixel JPEG blocks wide, so no block mixes black
  // with the varying part and transparent pixels are expected there.
  for (std::size_t i = 0; i < grey.size(); ++i)
    grey[i] = i % 40 < 16 ? 0 : static_cast<unsigned char>(i * 7);
  const Bytes jpeg = fixtures::EncodeJpeg(grey, 40, 24, 1, {.quality = 100});
  const fixtures::Decoded reference = fixtures::DecodeJpeg(jpeg);
  ASSERT_EQ(reference.components, 1);
  ExpectPictureOf(reference, image::LoadPicture(Embed(jpeg)));
}

TEST(PictureLoading, OnlyExactKeyColourBecomesTransparent) {
  const Bytes jpeg =
      fixtures::EncodeJpeg(fixtures::KeyColourPixels(64, 48), 64, 48, 3, {.quality = 100});
  const fixtures::Decoded reference = fixtures::DecodeJpeg(jpeg);
  int black = 0, nearBlack = 0;
  for (std::size_t i = 0; i + 2 < reference.pixels.size(); i += 3) {
    const unsigned char* p = &reference.pixels[i];
    black += p[0] == 0 && p[1] == 0 && p[2] == 0;
    nearBlack += p[0] == 1 && p[1] == 1 && p[2] == 1;
  }
  // JPEG is lossy, so the decoded reference itself must be shown to hold both colours; without
  // them the comparison below would prove nothing about the exact key.
  ASSERT_GT(black, 0);
  ASSERT_GT(nearBlack, 0);
  ExpectPictureOf(reference, image::LoadPicture(Embed(jpeg)));
}

// The rules of embedded names, in one table: a name finds its file only when it is exactly the
// name registered (case, spaces and extension included), and the picture's format comes from the
// bytes, whatever the name says.
TEST(PictureLoading, NamesMatchExactlyAndTheFormatComesFromTheContent) {
  const Bytes jpeg = fixtures::EncodeJpeg(Gradient(30, 20), 30, 20, 3);
  const unsigned char* bytes = Keep(jpeg);
  // All four names point at the same JPEG bytes, so a difference between them could only come from
  // the name.
  for (const char* name : {"exact.jpg", "no-extension", "looks-like.png", "picture.txt"}) {
    ASSERT_TRUE(image::RegisterEmbedded(name, bytes, jpeg.size())) << name;
  }
  struct NameCase {
    const char* name;
    bool found;
  };
  const NameCase cases[] = {
      {"exact.jpg", true},       {"no-extension", true},  {"looks-like.png", true},
      {"picture.txt", true},     {"Exact.jpg", false},    {"exact.JPG", false},
      {"EXACT.JPG", false},      {"exact.Jpg", false},    {"exact.jpg ", false},
      {" exact.jpg", false},     {"exact", false},        {"exact.jpeg", false},
      {"no-extension.jpg", false}, {"", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image::OpenEmbedded(c.name) != nullptr, c.found);
    const image::PictureHandle picture = image::LoadPicture(c.name);
    if (c.found) {
      ExpectPictureOf(fixtures::DecodeJpeg(jpeg), picture);
    } else {
      EXPECT_FALSE(picture);
    }
  }
}

TEST(PictureLoading, MultiScanFileDecodes) {
  const Bytes jpeg = fixtures::EncodeJpeg(Gradient(33, 17), 33, 17, 3, {.separateScans = true});
  ASSERT_EQ(fixtures::ScanOffsets(jpeg).size(), 3u);
  ExpectPictureOf(fixtures::DecodeJpeg(jpeg), image::LoadPicture(Embed(jpeg)));
}

// Data that no decoder takes, or on which libjpeg gives up: nothing, silently, no crash.
struct Refused {
  const char* what;
  Bytes bytes;
};

// Takes a copy and returns it changed, so calls can be nested to alter two bytes while the
// original stays intact. at() throws if the offset lies outside the data.
Bytes WithByte(Bytes bytes, std::size_t at, unsigned char value) {
  bytes.at(at) = value;
  return bytes;
}

// The offset of the first byte of the frame header's (SOF0) payload.
std::size_t FrameHeader(const Bytes& jpeg) { return fixtures::SegmentOffset(jpeg, 0xC0) + 4; }

std::vector<Refused> RefusedCases() {
  const Bytes good = fixtures::EncodeJpeg(Gradient(32, 24), 32, 24, 3);
  // Height is at sof + 1 and sof + 2, width at sof + 3 and sof + 4, high byte first. The marker's
  // own second byte lies at sof - 3, before the two length bytes, so setting it to 0xC3 turns the
  // baseline frame into a lossless one.
  const std::size_t sof = FrameHeader(good);  // precision, height (2), width (2), components
  Bytes cmyk(20 * 10 * 4, 77);
  Bytes separate = fixtures::EncodeJpeg(Gradient(32, 24), 32, 24, 3, {.separateScans = true});
  // The last scan asks for Huffman tables that were never defined: libjpeg stops part-way,
  // after the first components were decoded.
  const std::size_t lastScan = fixtures::ScanOffsets(separate).back();
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  // A zero byte in front puts the start-of-image marker at offset 1, though the rest is a complete
  // JPEG.
  Bytes shifted(good.size() + 1, 0x00);
  std::copy(good.begin(), good.end(), shifted.begin() + 1);
  // In a one-component scan header, byte 6 from the marker holds the table selectors, after two
  // marker bytes, two length bytes, one count and one component number; 0x33 asks for DC table 3
  // and AC table 3.
  return {
      {"empty", {}},
      {"one byte", {0xFF}},
      {"start-of-image only", {0xFF, 0xD8}},
      {"PNG signature", png},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"JPEG one byte in", shifted},
      {"end-of-image marker first", WithByte(good, 1, 0xD9)},
      {"cut inside the headers", Bytes(good.begin(), good.begin() + 100)},
      {"width 0", WithByte(WithByte(good, sof + 3, 0), sof + 4, 0)},
      {"height 0", WithByte(WithByte(good, sof + 1, 0), sof + 2, 0)},
      {"precision 12", WithByte(good, sof, 12)},
      {"lossless frame", WithByte(good, sof - 3, 0xC3)},
      {"four components (CMYK)", fixtures::EncodeJpeg(cmyk, 20, 10, 4)},
      {"error in the last scan", WithByte(separate, lastScan + 6, 0x33)},
  };
}

TEST(PictureLoading, RefusedDataGivesNothingAndSaysNothing) {
  for (const Refused& c : RefusedCases()) {
    SCOPED_TRACE(c.what);
    const std::string name = Embed(c.bytes);
    // libjpeg's standard handlers print to stderr, so output is captured around the load alone.
    // Both captures are fetched in the same round, because GoogleTest allows one capture per
    // stream at a time.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const image::PictureHandle picture = image::LoadPicture(name);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(picture);
  }
}

// Damage in the coded data only makes libjpeg warn: the picture comes out whole, whatever libjpeg
// made of the data, and the warnings are not shown.
TEST(PictureLoading, DamagedOrCutImageDataStillGivesAWholePicture) {
  const Bytes good = fixtures::EncodeJpeg(Gradient(48, 40), 48, 40, 3);
  // For three components the scan header takes 14 bytes (2 marker, 2 length, 1 count, 6 for the
  // components, 3 parameters), so 16 lands two bytes into the coded data and the headers stay
  // intact.
  const std::size_t data = fixtures::ScanOffsets(good).front() + 16;
  Bytes scrambled = good;
  // Overwrites up to 40 bytes but leaves the last two, the end-of-image marker, alone. The value
  // is not 0xFF, so the damage adds no marker prefix of its own.
  for (std::size_t i = data; i < data + 40 && i + 2 < good.size(); ++i) scrambled[i] = 0x55;
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cut in the image data", Bytes(good.begin(), good.begin() + static_cast<long>(data + 30))},
      {"no end-of-image marker", Bytes(good.begin(), good.end() - 2)},
      {"scrambled image data", scrambled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Embed(c.bytes);
    testing::internal::CaptureStderr();
    const image::PictureHandle picture = image::LoadPicture(name);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The reference decodes the same damaged bytes, so the test asks for agreement with what
    // libjpeg makes of them rather than with the undamaged gradient.
    ExpectPictureOf(fixtures::DecodeJpeg(c.bytes), picture);
  }
}

TEST(PictureLoading, UnregisteredNameGivesNothing) {
  EXPECT_FALSE(image::LoadPicture("not-there.jpg"));
}

}  // namespace
