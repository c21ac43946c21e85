/*
 * Works out the expected frame with plain loops instead of the drawing code, clipping the picture
 * at the canvas's right and bottom edges.
 */
#include "canvas_fixture.h"

#include "app/layout.h"

namespace fixtures {

std::vector<std::uint32_t> ExpectedCanvas(const Decoded& picture) {
  const int width = kCanvasRect.width, height = kCanvasRect.height;
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height, 0xFFFFFFFFu);
  for (int y = 0; y < picture.height && y + kKitPictureTop < height; ++y) {
    for (int x = 0; x < picture.width && x < width; ++x) {
      const unsigned char* p =
          &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      // Skipping leaves the white fill in place; a pixel of (1, 0, 0) is copied as 0xFF010000.
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      frame[static_cast<std::size_t>(y + kKitPictureTop) * width + x] =
          0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
  }
  return frame;
}

}  // namespace fixtures
