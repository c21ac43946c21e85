#pragma once
// A decoded picture of the image facility: one frame of 8-bit RGBA pixels with its options.
#include <cstdint>
#include <memory>
#include <vector>

namespace image {

struct Picture {
  int width = 0;
  int height = 0;
  int frames = 1;
  std::vector<std::uint8_t> rgba;  // frame 0: width * height pixels, 4 bytes each, rows top down
  // Options. The defaults are the only ones the program uses: masked with key colour (0, 0, 0),
  // filtered, reference point at the top-left corner.
  bool masked = true;
  bool filtered = true;
  std::uint8_t keyRed = 0, keyGreen = 0, keyBlue = 0;
  int referenceX = 0, referenceY = 0;
  // The drawing facility's own copy of the pixels, made at the first draw and reused afterwards.
  mutable std::shared_ptr<const void> drawable;
};

// A shared handle to a loaded picture, or empty.
using PictureHandle = std::shared_ptr<const Picture>;

}  // namespace image
