// The canvas on the screen of the test X server shows the painted frame: the kit picture from
// row 20 on white, wherever the window's client area lets the canvas be seen.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/layout.h"
#include "canvas_fixture.h"
#include "desktop.h"

namespace {

constexpr int kCanvasWidth = kCanvasRect.width, kCanvasHeight = kCanvasRect.height,
              kCanvasTop = kCanvasRect.y;

// Compares the canvas of the started program's window with the frame, then ends the program.
void ExpectCanvasOnScreen(desktop::Child& child) {
  const std::vector<std::uint32_t> expected =
      fixtures::ExpectedCanvas(fixtures::DecodeJpeg(fixtures::ReadFile(BTRX_KIT_PICTURE_FILE)));
  const auto id = desktop::FindWindow(child.pid, "BTRX Drums", 15000);
  if (!id) desktop::Kill(child);
  ASSERT_TRUE(id) << child.Stderr();

  int visibleWidth = 0, visibleHeight = 0, compared = 0, mismatches = -1;
  std::string first;
  // The window may still be settling (mapping, frame, first paint): look until it matches (a
  // bounded number of looks).
  auto look = [&] {
    const desktop::Rect client = desktop::ClientRect(*id);
    const desktop::Screenshot shot = desktop::TakeScreenshot();
    if (shot.rgb.empty()) return false;
    visibleWidth = std::min({kCanvasWidth, client.width, shot.width - client.x});
    visibleHeight =
        std::min({kCanvasHeight, client.height - kCanvasTop, shot.height - client.y - kCanvasTop});
    compared = 0, mismatches = 0, first.clear();
    for (int y = 0; y < visibleHeight; ++y) {
      for (int x = 0; x < visibleWidth; ++x) {
        const std::uint32_t want =
            expected[static_cast<std::size_t>(y) * kCanvasWidth + x] & 0xFFFFFFu;
        const std::uint32_t got = shot.Pixel(client.x + x, client.y + kCanvasTop + y);
        ++compared;
        if (got == want) continue;
        if (mismatches++ == 0) {
          first = "canvas (" + std::to_string(x) + ", " + std::to_string(y) +
                  "): " + std::to_string(got) + " instead of " + std::to_string(want);
        }
      }
    }
    return mismatches == 0;
  };
  desktop::WaitFor(look, 10000);
  desktop::Kill(child);
  // Most of the canvas is visible in the client area (a window manager's frame takes a little).
  EXPECT_GE(visibleWidth, kCanvasWidth - 4);
  EXPECT_GE(visibleHeight, kCanvasHeight - 30);
  EXPECT_EQ(mismatches, 0) << first << " (" << compared << " pixels compared)";
}

// The window and canvas made as the player makes them, with the player's event dispatch.
TEST(CanvasOnScreen, ShowsThePaintedFrameWhereVisible) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test X server (DISPLAY)";
  desktop::TempDir dir;
  desktop::Child child = desktop::Start(BTRX_KIT_WINDOW, {}, dir.path(), dir.path());
  ExpectCanvasOnScreen(child);
}

// The drum player itself, started with a virtual controller and one (empty) set beside it.
TEST(CanvasOnScreen, PlayerShowsTheKitPicture) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test X server (DISPLAY)";
  desktop::TempDir dir, out;
  desktop::MakeDir(dir.path() + "/sets/Rock");
  const std::string player = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  desktop::Child child = desktop::Start(player, {"--controller", "Test Kit"}, dir.path(),
                                        out.path(), {{"SDL_AUDIODRIVER", "dummy"}});
  ExpectCanvasOnScreen(child);
}

}  // namespace
