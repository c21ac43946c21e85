// The canvas on the window system: a presented frame reaches the screen, and a frame made of
// what the last one was made of is not sent again (the real canvas on Qt's offscreen platform).
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "draw/draw.h"
#include "gui/gui.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Counts the paints the window system asks of a widget.
struct PaintCounter : QObject {
  int paints = 0;
  // Returning false passes the event on, so the widget still paints itself while being counted.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// An opaque square whose red value grows by 4 per pixel and wraps after 64 pixels, so neighbours
// differ and a shift by one pixel shows up in a comparison.
image::Picture Square(int side) {
  image::Picture picture;
  picture.width = picture.height = side;
  picture.rgba.resize(static_cast<std::size_t>(side) * side * 4);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    picture.rgba[i] = static_cast<std::uint8_t>(i), picture.rgba[i + 1] = 90,
    picture.rgba[i + 2] = 200, picture.rgba[i + 3] = 255;
  }
  return picture;
}

// The pixels the widget shows, as Qt renders it.
int PixelsDifferingOnScreen(QWidget* widget, const draw::Context* context) {
  const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // A wrong size gives -1, which fails the callers' check for 0 just as differing pixels do.
  if (shown.width() != kWidth || shown.height() != kHeight) return -1;
  const std::uint32_t* frame = draw::Pixels(context);
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
    // The grabbed pixel's top byte is forced to 0xFF but the frame's is compared as it is, so the
    // frame must be opaque throughout.
    for (int x = 0; x < kWidth; ++x) differing += (row[x] | 0xFF000000u) != frame[y * kWidth + x];
  }
  return differing;
}

TEST(Canvas, OnlyAChangedFrameIsSentToTheWindowSystem) {
  // Qt picks its platform when the application object is made, so this has to come before
  // gui::Init.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  gui::Window* window = gui::CreateTopLevelWindow("Canvas", 40, 40, 200, 150);
  gui::Canvas* canvas = gui::CreateCanvas(window, 10, 20, kWidth, kHeight);
  QWidget* widget = nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    // The canvas's widget is found by its place inside the window, which must therefore match the
    // numbers given to CreateCanvas.
    if (!w->isWindow() && w->geometry() == QRect(10, 20, kWidth, kHeight)) widget = w;
  }
  ASSERT_NE(widget, nullptr);
  // Paints still pending from creation are handled here, before counting starts.
  QApplication::processEvents();
  PaintCounter counter;
  widget->installEventFilter(&counter);

  draw::Context* context = gui::DrawingContext(canvas);
  const image::Picture square = Square(16);
  auto paint = [&](float x) {
    draw::Bind(context);
    draw::SetClearColour(255, 255, 255);
    draw::Clear();
    draw::DrawPicture(&square, x, 10.0f, 0);
    draw::Present();
    // Delivers the paints that Present asked for, so the counter is up to date when the lambda
    // returns.
    QApplication::processEvents();
  };
  paint(5.0f);
  const int first = counter.paints;
  EXPECT_GE(first, 1) << "a new frame is sent at once";
  EXPECT_EQ(PixelsDifferingOnScreen(widget, context), 0);

  // Read afresh, since grabbing the widget for the comparison above makes it paint as well.
  const int beforeRepeats = counter.paints;
  for (int i = 0; i < 5; ++i) paint(5.0f);
  EXPECT_EQ(counter.paints, beforeRepeats) << "the same frame again sends nothing";

  paint(6.0f);
  EXPECT_GT(counter.paints, beforeRepeats) << "a changed frame is sent";
  EXPECT_EQ(PixelsDifferingOnScreen(widget, context), 0);
  // Row 15 crosses the square, which now covers x 6 to 21, so column 5 must be back to the white
  // of Clear.
  EXPECT_EQ(draw::Pixels(context)[15 * kWidth + 5], 0xFFFFFFFFu) << "the square moved off x 5";

  widget->removeEventFilter(&counter);
  gui::FreeCanvas(canvas);
}

}  // namespace
