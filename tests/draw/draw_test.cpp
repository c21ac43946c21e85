// The software drawing facility: contexts with their own drawing state, clearing, drawing
// pictures under mask blending, presenting, and painting without allocating.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_count.h"
#include "app/layout.h"
#include "draw/draw.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

std::vector<std::uint32_t> Frame(const draw::Context* context) {
  const std::uint32_t* p = draw::Pixels(context);
  return std::vector<std::uint32_t>(p, p + draw::Width(context) * draw::Height(context));
}

// A picture whose every pixel has its own colour; all opaque unless told otherwise.
image::Picture Patterned(int width, int height) {
  image::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(10 + x), p[1] = static_cast<std::uint8_t>(100 + y), p[2] = 7,
      p[3] = 255;
    }
  }
  return picture;
}

// What a draw with the picture's top-left corner at (left, top) must leave on a white canvas.
std::vector<std::uint32_t> Expected(int width, int height, const image::Picture& picture, int left,
                                    int top) {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height, kWhite);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = x - left, py = y - top;
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
      const std::uint8_t* p =
          &picture.rgba[(static_cast<std::size_t>(py) * picture.width + px) * 4];
      if (p[3] >= 128) frame[static_cast<std::size_t>(y) * width + x] = Argb(p[0], p[1], p[2]);
    }
  }
  return frame;
}

struct DrawTest : testing::Test {
  draw::Context* context = nullptr;
  void TearDown() override { draw::DestroyContext(context); }
  void ClearWhite() {
    draw::Bind(context);
    draw::SetClearColour(255, 255, 255);
    draw::Clear();
  }
};

TEST_F(DrawTest, NewContextClearsToBlack) {
  context = draw::CreateContext(9, 7, nullptr);
  ASSERT_EQ(draw::Width(context), 9);
  ASSERT_EQ(draw::Height(context), 7);
  draw::Bind(context);
  draw::Clear();
  EXPECT_EQ(Frame(context), std::vector<std::uint32_t>(63, kBlack));
}

TEST_F(DrawTest, ClearColourBelongsToItsContextAndComesBackWithBind) {
  context = draw::CreateContext(4, 3, nullptr);
  draw::Context* other = draw::CreateContext(4, 3, nullptr);
  draw::Bind(context);
  draw::SetClearColour(255, 255, 255);
  draw::Bind(other);
  draw::SetClearColour(10, 20, 30);
  draw::Clear();
  draw::Bind(context);
  draw::Clear();
  EXPECT_EQ(Frame(context), std::vector<std::uint32_t>(12, kWhite));
  EXPECT_EQ(Frame(other), std::vector<std::uint32_t>(12, Argb(10, 20, 30)));
  // The state stays between binds: clearing again without setting the colour keeps it.
  draw::Bind(other);
  draw::Clear();
  EXPECT_EQ(Frame(other), std::vector<std::uint32_t>(12, Argb(10, 20, 30)));
  draw::DestroyContext(other);
}

TEST_F(DrawTest, ClearColourIsKeptWithinRange) {
  context = draw::CreateContext(2, 2, nullptr);
  draw::Bind(context);
  draw::SetClearColour(300, -5, 128);
  draw::Clear();
  EXPECT_EQ(Frame(context), std::vector<std::uint32_t>(4, Argb(255, 0, 128)));
}

struct Placement {
  const char* what;
  float x, y;
  int referenceX, referenceY;
  int left, top;  // where the picture's top-left corner must land
};

TEST_F(DrawTest, PictureLandsWithItsReferencePointOnThePosition) {
  constexpr int kW = 20, kH = 16;
  context = draw::CreateContext(kW, kH, nullptr);
  const float inf = std::numeric_limits<float>::infinity();
  const Placement cases[] = {
      {"at the origin", 0.0f, 0.0f, 0, 0, 0, 0},
      {"down 5", 0.0f, 5.0f, 0, 0, 0, 5},
      {"between pixels, rounded", 2.4f, 4.6f, 0, 0, 2, 5},
      {"reference point inside the picture", 6.0f, 6.0f, 3, 2, 3, 4},
      {"off the left and top", -3.0f, -2.0f, 0, 0, -3, -2},
      {"off the right and bottom", 17.0f, 14.0f, 0, 0, 17, 14},
      {"wholly outside", 40.0f, 3.0f, 0, 0, 40, 3},
      {"far outside", 3e9f, -3e9f, 0, 0, 1 << 30, 1 << 30},
      {"not a number", std::nanf(""), 1.0f, 0, 0, 1 << 30, 1 << 30},
      {"infinite", -inf, 1.0f, 0, 0, 1 << 30, 1 << 30},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.what);
    image::Picture picture = Patterned(6, 5);
    picture.referenceX = c.referenceX;
    picture.referenceY = c.referenceY;
    ClearWhite();
    draw::DrawPicture(&picture, c.x, c.y, 0);
    EXPECT_EQ(Frame(context), Expected(kW, kH, picture, c.left, c.top));
  }
}

TEST_F(DrawTest, MaskBlendingReplacesFromHalfAlphaAndSkipsBelow) {
  context = draw::CreateContext(8, 1, nullptr);
  image::Picture picture = Patterned(8, 1);
  const std::uint8_t alphas[] = {0, 1, 64, 127, 128, 129, 200, 255};
  for (int i = 0; i < 8; ++i) picture.rgba[i * 4 + 3] = alphas[i];
  ClearWhite();
  draw::DrawPicture(&picture, 0.0f, 0.0f, 0);
  const std::vector<std::uint32_t> frame = Frame(context);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(static_cast<int>(alphas[i]));
    // Replaced pixels take the picture's colour unchanged, opaque: nothing is mixed.
    EXPECT_EQ(frame[i], alphas[i] >= 128 ? Argb(10 + i, 100, 7) : kWhite);
  }
}

TEST_F(DrawTest, PicturesThatCannotBeDrawnLeaveTheCanvasAlone) {
  context = draw::CreateContext(10, 10, nullptr);
  image::Picture empty;
  image::Picture shortPixels = Patterned(4, 4);
  shortPixels.rgba.resize(4 * 4 * 4 - 1);
  image::Picture good = Patterned(4, 4);
  ClearWhite();
  draw::DrawPicture(nullptr, 0.0f, 0.0f, 0);
  draw::DrawPicture(&empty, 0.0f, 0.0f, 0);
  draw::DrawPicture(&shortPixels, 0.0f, 0.0f, 0);
  draw::DrawPicture(&good, 0.0f, 0.0f, 1);  // frame 1 does not exist
  EXPECT_EQ(Frame(context), std::vector<std::uint32_t>(100, kWhite));
}

TEST_F(DrawTest, PresentHandsTheBackBufferOverAtOnce) {
  struct Shown {
    const std::uint32_t* pixels;
    int width, height;
    std::uint32_t first;
  };
  std::vector<Shown> shown;
  context = draw::CreateContext(5, 3, [&shown](const std::uint32_t* p, int w, int h) {
    shown.push_back({p, w, h, p[0]});
  });
  ClearWhite();
  draw::Present();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].pixels, draw::Pixels(context));
  EXPECT_EQ(shown[0].width, 5);
  EXPECT_EQ(shown[0].height, 3);
  EXPECT_EQ(shown[0].first, kWhite);
  draw::SetClearColour(1, 2, 3);
  draw::Clear();
  draw::Present();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].first, Argb(1, 2, 3));
  // Presenting again with nothing drawn since hands nothing over: the frame is there already.
  draw::Present();
  EXPECT_EQ(shown.size(), 2u);
}

// ---- Frames like the last ------------------------------------------------------------------

// A frame as the program paints one: a clear colour, then pictures at places, in order.
struct Placed {
  const image::Picture* picture;
  float x, y;
};
struct Paint {
  int red, green, blue;
  std::vector<Placed> pictures;
};

void PaintFrame(draw::Context* context, const Paint& paint) {
  draw::Bind(context);
  draw::SetClearColour(paint.red, paint.green, paint.blue);
  draw::Clear();
  for (const Placed& p : paint.pictures) draw::DrawPicture(p.picture, p.x, p.y, 0);
}

// The pixels of a paint on a context of its own.
std::vector<std::uint32_t> Painted(int width, int height, const Paint& paint) {
  draw::Context* alone = draw::CreateContext(width, height, nullptr);
  PaintFrame(alone, paint);
  std::vector<std::uint32_t> frame = Frame(alone);
  draw::DestroyContext(alone);
  return frame;
}

// Every presented frame, as it was handed over.
struct Presented {
  std::vector<std::vector<std::uint32_t>> frames;
  draw::Presenter Presenter() {
    return [this](const std::uint32_t* p, int w, int h) {
      frames.emplace_back(p, p + static_cast<std::size_t>(w) * h);
    };
  }
};

TEST_F(DrawTest, FrameLikeTheLastTouchesNoPixelAndSendsNothing) {
  Presented presented;
  context = draw::CreateContext(20, 16, presented.Presenter());
  const image::Picture a = Patterned(6, 5), b = Patterned(4, 4);
  const Paint paint{255, 255, 255, {{&a, 2.0f, 3.0f}, {&b, 10.0f, 8.0f}}};
  PaintFrame(context, paint);
  draw::Present();
  ASSERT_EQ(presented.frames.size(), 1u);
  EXPECT_EQ(presented.frames[0], Painted(20, 16, paint));
  // A mark in the back buffer where the clear would paint white, and one where picture a would
  // land: neither the clear nor the draws of the same frame touch them.
  auto* pixels = const_cast<std::uint32_t*>(draw::Pixels(context));
  pixels[0] = pixels[4 * 20 + 3] = Argb(1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    PaintFrame(context, paint);
    draw::Present();
  }
  EXPECT_EQ(presented.frames.size(), 1u);
  EXPECT_EQ(pixels[0], Argb(1, 1, 1));
  EXPECT_EQ(pixels[4 * 20 + 3], Argb(1, 1, 1));
}

// The frame after another: drawn as if on a context of its own, and sent unless it is made of
// exactly what the one before was.
TEST_F(DrawTest, EveryOtherFrameIsDrawnAndSentAsAlways) {
  constexpr int kW = 20, kH = 16;
  const image::Picture a = Patterned(6, 5), b = Patterned(4, 4);
  const image::Picture equalToA = a;  // the same pixels, another picture
  image::Picture masked = Patterned(5, 5);
  for (int i = 0; i < 25; i += 2) masked.rgba[i * 4 + 3] = 0;
  std::vector<Placed> many;  // more pictures than a frame's record keeps
  for (int i = 0; i < 40; ++i) many.push_back({i % 2 ? &a : &masked, i * 0.5f, i * 0.4f});
  std::vector<Placed> manyMoved = many;
  manyMoved.back().x += 1.0f;
  const Paint base{255, 255, 255, {{&a, 2.0f, 3.0f}, {&b, 5.0f, 4.0f}}};
  const struct {
    const char* what;
    Paint before, after;
    bool sent;
  } cases[] = {
      {"the same frame", base, base, false},
      {"a position rounded to the same pixel", base,
       {255, 255, 255, {{&a, 2.4f, 2.6f}, {&b, 5.0f, 4.0f}}}, false},
      {"a picture wholly outside added", base,
       {255, 255, 255, {{&a, 2.0f, 3.0f}, {&b, 5.0f, 4.0f}, {&b, 40.0f, 4.0f}}}, false},
      {"another clear colour", base, {1, 2, 3, base.pictures}, true},
      {"a picture moved by one pixel", base,
       {255, 255, 255, {{&a, 2.0f, 3.0f}, {&b, 5.0f, 5.0f}}}, true},
      {"the same pixels from another picture", base,
       {255, 255, 255, {{&equalToA, 2.0f, 3.0f}, {&b, 5.0f, 4.0f}}}, true},
      {"the pictures in the other order", base,
       {255, 255, 255, {{&b, 5.0f, 4.0f}, {&a, 2.0f, 3.0f}}}, true},
      {"the last picture left out", base, {255, 255, 255, {{&a, 2.0f, 3.0f}}}, true},
      {"the first picture left out", base, {255, 255, 255, {{&b, 5.0f, 4.0f}}}, true},
      {"no picture", base, {255, 255, 255, {}}, true},
      {"a picture added", base,
       {255, 255, 255, {{&a, 2.0f, 3.0f}, {&b, 5.0f, 4.0f}, {&masked, 7.0f, 1.0f}}}, true},
      {"from no picture to some", {255, 255, 255, {}}, base, true},
      {"more pictures than are kept, twice", {255, 255, 255, many}, {255, 255, 255, many}, true},
      {"more pictures than are kept, then fewer", {255, 255, 255, many}, base, true},
      {"more pictures than are kept, the last moved", {255, 255, 255, many},
       {255, 255, 255, manyMoved}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Presented presented;
    context = draw::CreateContext(kW, kH, presented.Presenter());
    PaintFrame(context, c.before);
    draw::Present();
    const std::vector<std::uint32_t> expected = Painted(kW, kH, c.after);
    PaintFrame(context, c.after);
    EXPECT_EQ(Frame(context), expected) << "read back before presenting";
    draw::Present();
    ASSERT_EQ(presented.frames.size(), c.sent ? 2u : 1u);
    EXPECT_EQ(presented.frames.back(), expected);
    EXPECT_EQ(Frame(context), expected);
    draw::DestroyContext(context);
    context = nullptr;
  }
}

// What was drawn shows as drawn even where the picture changes or goes before the frame is
// presented: a frame that repeats only part of the last is drawn afresh from the pictures as
// they were drawn.
TEST_F(DrawTest, PicturesChangedOrGoneAfterTheirDrawStillShowAsDrawn) {
  Presented presented;
  context = draw::CreateContext(12, 10, presented.Presenter());
  auto a = std::make_unique<image::Picture>(Patterned(6, 5));
  const image::Picture b = Patterned(4, 4);
  const image::Picture copyOfA = *a;
  PaintFrame(context, {255, 255, 255, {{a.get(), 1.0f, 1.0f}, {&b, 6.0f, 5.0f}}});
  draw::Present();
  PaintFrame(context, {255, 255, 255, {{a.get(), 1.0f, 1.0f}}});
  a.reset();
  draw::Present();
  ASSERT_EQ(presented.frames.size(), 2u);
  EXPECT_EQ(presented.frames[1], Painted(12, 10, {255, 255, 255, {{&copyOfA, 1.0f, 1.0f}}}));

  // The same picture object made to hold other pixels, drawn where it was.
  image::Picture changing = Patterned(6, 5);
  PaintFrame(context, {255, 255, 255, {{&changing, 1.0f, 1.0f}}});
  draw::Present();
  changing = Patterned(3, 3);
  PaintFrame(context, {255, 255, 255, {{&changing, 1.0f, 1.0f}}});
  draw::Present();
  ASSERT_EQ(presented.frames.size(), 4u);
  EXPECT_EQ(presented.frames[3], Painted(12, 10, {255, 255, 255, {{&changing, 1.0f, 1.0f}}}));
}

TEST_F(DrawTest, NothingHappensWithoutABoundContext) {
  int presented = 0;
  context =
      draw::CreateContext(3, 3, [&presented](const std::uint32_t*, int, int) { ++presented; });
  ClearWhite();
  const image::Picture picture = Patterned(3, 3);
  draw::Bind(nullptr);
  draw::SetClearColour(9, 9, 9);
  draw::Clear();
  draw::DrawPicture(&picture, 0.0f, 0.0f, 0);
  draw::Present();
  EXPECT_EQ(presented, 0);
  EXPECT_EQ(Frame(context), std::vector<std::uint32_t>(9, kWhite));
  // Destroying the bound context unbinds it.
  draw::Context* doomed =
      draw::CreateContext(3, 3, [&presented](const std::uint32_t*, int, int) { ++presented; });
  draw::Bind(doomed);
  draw::DestroyContext(doomed);
  draw::Clear();
  draw::Present();
  EXPECT_EQ(presented, 0);
}

TEST_F(DrawTest, ContextOfNoSizeIsHarmless) {
  context = draw::CreateContext(-4, 0, nullptr);
  EXPECT_EQ(draw::Width(context), 0);
  EXPECT_EQ(draw::Height(context), 0);
  const image::Picture picture = Patterned(3, 3);
  draw::Bind(context);
  draw::Clear();
  draw::DrawPicture(&picture, 0.0f, 0.0f, 0);
  draw::Present();
}

// A whole paint of the canvas size (bind, clear colour, clear, draw, present) allocates nothing.
TEST_F(DrawTest, APaintAllocatesNothing) {
  const image::Picture picture = Patterned(kKitPictureWidth, kKitPictureHeight);
  const float top = kKitPictureTop;
  std::uint32_t corner = 0;
  context = draw::CreateContext(kCanvasRect.width, kCanvasRect.height,
                                [&corner](const std::uint32_t* p, int w, int h) { corner = p[w * h - 1]; });
  // The first draw of a picture makes the facility's own copy of it; every paint after that
  // allocates nothing.
  draw::Bind(context);
  draw::DrawPicture(&picture, 0.0f, top, 0);
  const std::size_t before = allocation::Count();
  for (int i = 0; i < 3; ++i) {
    draw::Bind(context);
    draw::SetClearColour(255, 255, 255);
    draw::Clear();
    draw::DrawPicture(&picture, 0.0f, top, 0);
    draw::Present();
  }
  EXPECT_EQ(allocation::Count() - before, 0u);
  EXPECT_EQ(corner, kWhite);
  EXPECT_EQ(Frame(context),
            Expected(kCanvasRect.width, kCanvasRect.height, picture, 0, kKitPictureTop));
}

}  // namespace
