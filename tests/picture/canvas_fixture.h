#pragma once
// The frame a paint of the canvas must leave, made from a reference decode of the kit picture:
// the one copy of that picture for the tests of the back buffer and of the screen.
#include <cstdint>
#include <vector>

#include "jpeg_fixtures.h"

namespace fixtures {

// The canvas's pixels (0xAARRGGBB, fully opaque, rows top down): white, and from the kit
// picture's top row the decoded RGB picture pixel for pixel, with exact (0, 0, 0) showing the
// white beneath. On a screenshot (0xRRGGBB) compare without the alpha byte.
std::vector<std::uint32_t> ExpectedCanvas(const Decoded& picture);

}  // namespace fixtures
