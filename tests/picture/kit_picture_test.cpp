// The kit picture: the embedded asset, its registration and loading, and the painting of the
// canvas (the real canvas of the GUI facility on Qt's offscreen platform).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include "app/controls.h"
#include "app/layout.h"
#include "canvas_fixture.h"
#include "draw/draw.h"
#include "gui/gui.h"
#include "image/image.h"
#include "embedded_fixtures.h"
#include "jpeg_fixtures.h"
#include "picture/embedded_kit.h"
#include "picture/kit_picture.h"

namespace {

using fixtures::Bytes;

constexpr int kCanvasWidth = kCanvasRect.width, kCanvasHeight = kCanvasRect.height;
constexpr int kPictureWidth = kKitPictureWidth, kPictureHeight = kKitPictureHeight,
              kPictureTop = kKitPictureTop;
// The alpha byte is part of the value, so comparing frames with it also checks that the painted
// pixels are opaque.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Read from disk on the first call and kept until the process ends, so the returned reference
// stays valid. A death test's child process reads the file again for itself.
const Bytes& AssetFile() {
  static const Bytes bytes = fixtures::ReadFile(BTRX_KIT_PICTURE_FILE);
  return bytes;
}

// The reference decode, made by the fixture and not by the image module whose results are compared
// with it. A failed decode is kept too, so tests that would pass on empty pixels check ok first.
const fixtures::Decoded& AssetDecoded() {
  static const fixtures::Decoded decoded = fixtures::DecodeJpeg(AssetFile());
  return decoded;
}

using fixtures::Embed;
using fixtures::Keep;

using fixtures::ExpectedCanvas;

// Counts the pixels whose three channels all equal the value: 0 counts the key colour itself, 1
// the nearest grey that must still be painted. An empty picture gives 0.
int CountKeyColour(const fixtures::Decoded& d, int value) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < d.pixels.size(); i += 3) {
    n += d.pixels[i] == value && d.pixels[i + 1] == value && d.pixels[i + 2] == value;
  }
  return n;
}

// ---- Runs in a process of its own, so that nothing is registered or drawn before ----------

class KitPictureStartDeathTest : public testing::Test {
 protected:
  // The threadsafe style starts the test program afresh for each death statement, while the fast
  // style forks and would hand the child whatever this process had already registered. GoogleTest
  // puts the flag back after each test.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The child's globals can't be seen from here, so the exit code carries the answer: 0 for an empty
// picture, 1 for a loaded one. A crash fails too, as it isn't an exit with code 0. _Exit leaves
// without running static destructors.
TEST_F(KitPictureStartDeathTest, LoadingBeforeRegistrationGivesAnEmptyPicture) {
  EXPECT_EXIT(
      {
        LoadKitPicture();
        std::_Exit(KitPicture ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(KitPictureStartDeathTest, LoadingNeedsNoDrawingContext) {
  // At start-up the picture is loaded before anything is drawn; nothing of the drawing facility
  // or the toolkit exists here.
  EXPECT_EXIT(
      {
        RegisterKitPicture();
        LoadKitPicture();
        std::_Exit(KitPicture && KitPicture->width == kPictureWidth &&
                           KitPicture->height == kPictureHeight
                       ? 0
                       : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Each case runs in its own child, which matters because a name keeps the first bytes registered
// for it: in one process the second case would still load the first. The pattern "^$" is matched
// against the child's standard error, so a single warning from the decoder fails the case.
// Dropping the first two bytes removes the start marker FF D8.
TEST_F(KitPictureStartDeathTest, DamagedKitFileLeavesThePictureEmptySilently) {
  const Bytes& kit = AssetFile();
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cut inside the headers", Bytes(kit.begin(), kit.begin() + 300)},
      {"not a JPEG", Bytes(kit.begin() + 2, kit.end())},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          image::RegisterEmbedded("drums.jpg", c.bytes.data(), c.bytes.size());
          LoadKitPicture();
          std::_Exit(KitPicture ? 1 : 0);
        },
        testing::ExitedWithCode(0), "^$");
  }
}

// ---- The asset ------------------------------------------------------------------------------

TEST(KitAsset, IsABaselineJfifOfTheKitsSize) {
  const fixtures::Decoded& d = AssetDecoded();
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, kPictureWidth);
  EXPECT_EQ(d.height, kPictureHeight);
  EXPECT_EQ(d.components, 3);
  EXPECT_FALSE(d.progressive);
  EXPECT_EQ(d.colourSpace, JCS_YCbCr);
  // The two chroma components halved in both directions.
  EXPECT_EQ(d.hSampling, (std::vector<int>{2, 1, 1}));
  // In the order Y, Cb, Cr: one chroma sample covers 2 x 2 luma samples, so a block unit of the
  // file spans 16 x 16 pixels.
  EXPECT_EQ(d.vSampling, (std::vector<int>{2, 1, 1}));
  EXPECT_TRUE(d.jfif);
  EXPECT_EQ(d.jfifMajor, 1);
  EXPECT_EQ(d.jfifMinor, 1);
  EXPECT_EQ(d.densityUnit, 1);  // dots per inch
  EXPECT_EQ(d.xDensity, 72);
  EXPECT_EQ(d.yDensity, 72);
  // Baseline sequential: one SOF0 frame, no other kind.
  EXPECT_EQ(fixtures::Segments(AssetFile(), 0xC0).size(), 1u);
  for (unsigned char sof : {0xC1, 0xC2, 0xC3, 0xC9, 0xCA})
    EXPECT_TRUE(fixtures::Segments(AssetFile(), sof).empty());
}

TEST(KitAsset, StartsAndEndsWithTheImageMarkers) {
  const Bytes& kit = AssetFile();
  // Keeps the indexes counted back from the end within the file. The last two checks also catch
  // bytes appended after the end marker.
  ASSERT_GT(kit.size(), 4u);
  EXPECT_EQ(kit[0], 0xFF);
  EXPECT_EQ(kit[1], 0xD8);
  EXPECT_EQ(kit[kit.size() - 2], 0xFF);
  EXPECT_EQ(kit[kit.size() - 1], 0xD9);
}

TEST(KitAsset, UsesTheStandardHuffmanTables) {
  // libjpeg's compressor writes the standard tables unless told to optimise them.
  const Bytes reference = fixtures::EncodeJpeg(Bytes(16 * 16 * 3, 90), 16, 16, 3);
  // The default tables don't depend on the pixels, so a plain grey picture yields them; it has
  // three components so that the chroma tables are written as well as the luma ones.
  std::vector<Bytes> standard = fixtures::Segments(reference, 0xC4);
  std::vector<Bytes> kit = fixtures::Segments(AssetFile(), 0xC4);
  ASSERT_FALSE(standard.empty());
  // Sorting makes the order of the segments irrelevant. Their contents are compared whole, so the
  // kit must also divide its tables among segments as the reference does.
  std::sort(standard.begin(), standard.end());
  std::sort(kit.begin(), kit.end());
  EXPECT_EQ(kit, standard);
}

// A pixel of exactly (0, 0, 0) would be left out when painting and show as a white hole in the
// dark parts of the kit. The decode is checked first because a failed one without pixels would
// also count 0.
TEST(KitAsset, NoPixelDecodesToTheKeyColour) {
  ASSERT_TRUE(AssetDecoded().ok);
  EXPECT_EQ(CountKeyColour(AssetDecoded(), 0), 0);
}

// A few places of the drawing that make it the kit: coloured rims and caps, the dark body, the
// faint shadow, the white background.
TEST(KitAsset, ShowsTheKitOnWhite) {
  const fixtures::Decoded& d = AssetDecoded();
  ASSERT_TRUE(d.ok);
  // There is no bounds check: the places below must lie inside the picture.
  auto at = [&d](int x, int y) {
    return &d.pixels[(static_cast<std::size_t>(y) * d.width + x) * 3];
  };
  enum Kind { Red, Blue, Green, Yellow, Orange, Dark, FaintGrey, White };
  // The ranges are wide enough for the small colour errors of JPEG. Green separates red (below 90)
  // from orange (91 to 169), and the faint grey ends at 247 where white starts at 251, so a shadow
  // that has vanished into the background fails.
  auto is = [](const unsigned char* p, Kind kind) {
    const int r = p[0], g = p[1], b = p[2];
    switch (kind) {
      case Red:
        return r > 150 && g < 90 && b < 90;
      case Blue:
        return b > 150 && r < 90 && g < 140;
      case Green:
        return g > 120 && r < 90 && b < 120;
      case Yellow:
        return r > 200 && g > 160 && b < 120;
      case Orange:
        return r > 200 && g > 90 && g < 170 && b < 90;
      case Dark:
        return r < 70 && g < 70 && b < 70;
      case FaintGrey:
        return r > 190 && r < 248 && std::abs(r - g) < 6 && std::abs(r - b) < 6;
      case White:
        return r > 250 && g > 250 && b > 250;
    }
    return false;
  };
  const struct {
    const char* what;
    int x, y;
    Kind kind;
  } places[] = {
      {"red rim of the left pad", 41, 194, Red},
      {"blue rim of the middle pad", 106, 200, Blue},
      {"green rim of the right pad", 229, 194, Green},
      {"yellow cap of the left cymbal", 64, 101, Yellow},
      {"orange cap of the right cymbal", 206, 101, Orange},
      {"left cymbal", 60, 60, Dark},
      {"right cymbal", 210, 60, Dark},
      {"base", 28, 225, Dark},
      {"block behind the middle pad", 135, 140, Dark},
      {"left leg", 66, 260, Dark},
      {"right leg", 204, 260, Dark},
      {"cross-bar", 135, 287, Dark},
      {"kick pedal", 135, 320, Dark},
      {"shadow under the feet", 100, 353, FaintGrey},
      {"background top left", 3, 3, White},
      {"background bottom right", 266, 372, White},
  };
  for (const auto& place : places) {
    const unsigned char* p = at(place.x, place.y);
    // The casts print the channels as numbers; an unsigned char would go to the stream as a
    // character.
    EXPECT_TRUE(is(p, place.kind))
        << place.what << ": (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ")";
  }
}

TEST(KitAsset, EmbeddedBytesAreTheFile) {
  const Bytes& kit = AssetFile();
  // The lengths must agree before memcmp, which reads as many bytes from the embedded array as the
  // file has.
  ASSERT_EQ(DrumsJpgLength, kit.size());
  EXPECT_EQ(std::memcmp(DrumsJpg, kit.data(), kit.size()), 0);
}

// ---- Registration and loading ---------------------------------------------------------------

TEST(KitPictureLoading, GivesTheDefaultDecodeOfTheAsset) {
  // Other tests in this process may have registered the picture already. That is harmless, so the
  // tests can run in any order.
  RegisterKitPicture();
  LoadKitPicture();
  ASSERT_TRUE(KitPicture);
  const fixtures::Decoded& d = AssetDecoded();
  EXPECT_EQ(KitPicture->width, kPictureWidth);
  EXPECT_EQ(KitPicture->height, kPictureHeight);
  EXPECT_EQ(KitPicture->frames, 1);
  EXPECT_TRUE(KitPicture->masked);
  EXPECT_TRUE(KitPicture->filtered);
  EXPECT_EQ(KitPicture->referenceX, 0);
  EXPECT_EQ(KitPicture->referenceY, 0);
  // Fatal on a wrong size, because the loop below indexes the whole buffer.
  ASSERT_EQ(KitPicture->rgba.size(), static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 4);
  int mismatches = 0;
  // Pixel 10, for example, compares bytes 40 to 42 of the loaded picture with bytes 30 to 32 of
  // the reference, and byte 43 must be 255: being masked does not show in the stored alpha. The
  // match is exact, so a different transform or chroma upsampling in either decoder can show up
  // here.
  for (std::size_t i = 0; i < static_cast<std::size_t>(kPictureWidth) * kPictureHeight; ++i) {
    const std::uint8_t* out = &KitPicture->rgba[i * 4];
    const unsigned char* in = &d.pixels[i * 3];
    mismatches += out[0] != in[0] || out[1] != in[1] || out[2] != in[2] || out[3] != 255;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(KitPictureLoading, SecondRegistrationIsRefusedAndTheFirstStays) {
  RegisterKitPicture();
  // A valid picture of another size, so that if it did replace the kit, both the stream's length
  // and the loaded dimensions would tell.
  const Bytes other = fixtures::EncodeJpeg(Bytes(8 * 8 * 3, 200), 8, 8, 3);
  EXPECT_FALSE(image::RegisterEmbedded("drums.jpg", Keep(other), other.size()));
  RegisterKitPicture();  // a second time: refused, harmless
  auto stream = image::OpenEmbedded("drums.jpg");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Length(), DrumsJpgLength);
  LoadKitPicture();
  ASSERT_TRUE(KitPicture);
  EXPECT_EQ(KitPicture->width, kPictureWidth);
  EXPECT_EQ(KitPicture->height, kPictureHeight);
}

// ---- Painting the canvas --------------------------------------------------------------------

class PaintCanvasTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The window and canvas are never destroyed here, so a repeated run of the suite finds them
    // and must not create a second pair.
    if (Canvas) return;
    // Qt reads the variable while its application object is constructed, so it has to be set
    // before gui::Init.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Init();
    MainWindow = gui::CreateTopLevelWindow("BTRX Drums", kWindowRect.x, kWindowRect.y,
                                           kWindowRect.width, kWindowRect.height);
    Canvas = gui::CreateCanvas(MainWindow, kCanvasRect.x, kCanvasRect.y, kCanvasWidth,
                               kCanvasHeight);
  }
  // The picture is a global that PaintCanvas reads. Emptying it keeps one test's picture out of
  // the next, so each test has to set its own; the canvas's pixels and clear colour do carry over.
  void TearDown() override { KitPicture = nullptr; }

  // Returns a copy of the back buffer, so a frame taken before another paint keeps its old
  // contents and the two can be compared. The pixels are read as one run of width times height
  // values, without gaps between rows.
  static std::vector<std::uint32_t> Frame() {
    const draw::Context* context = gui::DrawingContext(Canvas);
    EXPECT_EQ(draw::Width(context), kCanvasWidth);
    EXPECT_EQ(draw::Height(context), kCanvasHeight);
    const std::uint32_t* p = draw::Pixels(context);
    return std::vector<std::uint32_t>(p, p + kCanvasWidth * kCanvasHeight);
  }
};

TEST_F(PaintCanvasTest, ShowsThePictureFromRow20OnWhite) {
  RegisterKitPicture();
  LoadKitPicture();
  ASSERT_TRUE(KitPicture);
  PaintCanvas();  // the first paint after start-up
  const std::vector<std::uint32_t> frame = Frame();
  // Counted straight from the frame, without ExpectedCanvas, so a mistake shared by that function
  // and the painting would still show in these rows. Row 19 is the last one above the picture.
  int whiteBands = 0;
  for (int y : {0, 10, 19, 396, 399}) {
    for (int x = 0; x < kCanvasWidth; ++x)
      whiteBands += frame[static_cast<std::size_t>(y) * kCanvasWidth + x] == kWhite;
  }
  EXPECT_EQ(whiteBands, 5 * kCanvasWidth);
  EXPECT_EQ(frame, ExpectedCanvas(AssetDecoded()));
}

// The second paint starts from a finished frame and from the drawing state the first one left, so
// a paint that relied on either being fresh could give a different result.
TEST_F(PaintCanvasTest, TwoPaintsGiveIdenticalFrames) {
  RegisterKitPicture();
  LoadKitPicture();
  PaintCanvas();
  const std::vector<std::uint32_t> first = Frame();
  PaintCanvas();
  EXPECT_EQ(Frame(), first);
  // The context keeps the white clear colour between paints.
  draw::Bind(gui::DrawingContext(Canvas));
  draw::Clear();
  EXPECT_EQ(Frame(), std::vector<std::uint32_t>(first.size(), kWhite));
}

TEST_F(PaintCanvasTest, EmptyPicturePaintsPlainWhite) {
  // Whatever was there before, and whatever the clear colour was.
  draw::Bind(gui::DrawingContext(Canvas));
  // With (200, 10, 10) on the canvas, a paint that simply returned for want of a picture, or
  // cleared without setting its own colour, would leave a reddish frame.
  draw::SetClearColour(200, 10, 10);
  draw::Clear();
  KitPicture = nullptr;
  PaintCanvas();
  EXPECT_EQ(Frame(), std::vector<std::uint32_t>(kCanvasWidth * kCanvasHeight, kWhite));
}

TEST_F(PaintCanvasTest, KeyColourShowsWhiteAndNearBlackStays) {
  const Bytes jpeg = fixtures::EncodeJpeg(fixtures::KeyColourPixels(kPictureWidth, kPictureHeight),
                                          kPictureWidth, kPictureHeight, 3, {.quality = 100});
  const fixtures::Decoded reference = fixtures::DecodeJpeg(jpeg);
  // Compression could have shifted the dark blocks. Without both values in the decoded picture,
  // the comparison below would not exercise the key colour or its nearest neighbour.
  ASSERT_GT(CountKeyColour(reference, 0), 0);
  ASSERT_GT(CountKeyColour(reference, 1), 0);
  // Set directly, not through LoadKitPicture, whose name may already be bound to the real kit.
  KitPicture = image::LoadPicture(Embed(jpeg));
  ASSERT_TRUE(KitPicture);
  PaintCanvas();
  const std::vector<std::uint32_t> frame = Frame();
  EXPECT_EQ(frame, ExpectedCanvas(reference));
  // The first 16 x 16 block is (0, 0, 0) and shows white; the second is (1, 1, 1) and stays.
  EXPECT_EQ(frame[(kPictureTop + 4) * kCanvasWidth + 4], kWhite);
  // Picture row 4 is canvas row 24, and column 20 is the fifth column of the second block (16 +
  // 4).
  EXPECT_EQ(frame[(kPictureTop + 4) * kCanvasWidth + 20], 0xFF010101u);
}

TEST_F(PaintCanvasTest, UnloadablePicturesPaintPlainWhite) {
  const Bytes& kit = AssetFile();
  // The frame header (not the thumbnail's, inside the Exif block): FF C0, length (2),
  // precision, height (2), width (2).
  const std::size_t sof = fixtures::SegmentOffset(kit, 0xC0);
  ASSERT_GT(sof, 0u);
  Bytes zeroWidth = kit;
  // Counted from the marker, the length is at offsets 2 and 3, the precision at 4, the height at 5
  // and 6 and the width at 7 and 8. Both width bytes are cleared, as it is a 16-bit number.
  zeroWidth[sof + 7] = zeroWidth[sof + 8] = 0;
  // The whole file follows the extra zero byte, so only the position of the start marker can make
  // this case fail to load.
  Bytes shifted(kit.size() + 1, 0);
  std::copy(kit.begin(), kit.end(), shifted.begin() + 1);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cut inside the headers", Bytes(kit.begin(), kit.begin() + 600)},
      {"width 0", zeroWidth},
      {"a byte before the JPEG", shifted},
      {"a PNG signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KitPicture = image::LoadPicture(Embed(c.bytes));
    EXPECT_FALSE(KitPicture);
    PaintCanvas();
    EXPECT_EQ(Frame(), std::vector<std::uint32_t>(kCanvasWidth * kCanvasHeight, kWhite));
  }
}

TEST_F(PaintCanvasTest, PresentShowsTheFrameInTheCanvasAtOnce) {
  RegisterKitPicture();
  LoadKitPicture();
  PaintCanvas();
  // The canvas widget: the child of the window at (0, 32) with the canvas's size.
  QWidget* widget = nullptr;
  // Found by its geometry among the child widgets; skipping windows keeps out a top-level one that
  // happens to have the same rectangle.
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->isWindow() && w->geometry() == QRect(kCanvasRect.x, kCanvasRect.y, kCanvasWidth, kCanvasHeight)) widget = w;
  }
  ASSERT_NE(widget, nullptr);
  // RGB32 stores each pixel as a 32-bit 0xffRRGGBB value, the layout of the back buffer, so rows
  // can be read as integers. No events are processed between PaintCanvas and this grab. The size
  // checks that follow would catch a scaled image before it is indexed.
  const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.width(), kCanvasWidth);
  ASSERT_EQ(shown.height(), kCanvasHeight);
  const std::vector<std::uint32_t> frame = Frame();
  int mismatches = 0;
  for (int y = 0; y < kCanvasHeight; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
    for (int x = 0; x < kCanvasWidth; ++x)
      mismatches += (row[x] | 0xFF000000u) != frame[y * kCanvasWidth + x];
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
