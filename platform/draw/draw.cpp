#include "draw/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace draw {

// The drawing state. Only the clear colour can be changed by the program; the rest stays at the
// defaults that every new context starts with.
struct State {
  std::uint32_t clearColour = 0xFF000000u;
  float originX = 0.0f, originY = 0.0f;
};

struct Context {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  State state;
  Presenter presenter;
};

namespace {
Context* bound = nullptr;

std::uint32_t Opaque(int r, int g, int b) {
  auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}
}  // namespace

Context* CreateContext(int width, int height, Presenter presenter) {
  auto* context = new Context{width, height, {}, {}, std::move(presenter)};
  context->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  return context;
}

void DestroyContext(Context* context) {
  if (bound == context) bound = nullptr;
  delete context;
}

void Bind(Context* context) { bound = context; }

void SetClearColour(int red, int green, int blue) {
  if (bound) bound->state.clearColour = Opaque(red, green, blue);
}

void Clear() {
  if (bound) std::fill(bound->pixels.begin(), bound->pixels.end(), bound->state.clearColour);
}

void DrawPicture(const image::Picture* picture, float x, float y, int frame) {
  if (!bound || !picture || frame != 0 || picture->width <= 0 || picture->height <= 0) return;
  const size_t needed = static_cast<size_t>(picture->width) * picture->height * 4;
  if (picture->rgba.size() < needed) return;
  // Scale 1 and no rotation: every picture pixel lands on one canvas pixel. The position is
  // rounded to the nearest pixel, as a filtered draw between pixels would centre on it.
  const int left = static_cast<int>(std::lround(x + bound->state.originX)) - picture->referenceX;
  const int top = static_cast<int>(std::lround(y + bound->state.originY)) - picture->referenceY;
  const int x0 = std::max(0, left), x1 = std::min(bound->width, left + picture->width);
  const int y0 = std::max(0, top), y1 = std::min(bound->height, top + picture->height);
  for (int cy = y0; cy < y1; ++cy) {
    const std::uint8_t* src =
        picture->rgba.data() + (static_cast<size_t>(cy - top) * picture->width + (x0 - left)) * 4;
    std::uint32_t* dst = bound->pixels.data() + static_cast<size_t>(cy) * bound->width;
    for (int cx = x0; cx < x1; ++cx, src += 4) {
      if (src[3] >= 128) dst[cx] = Opaque(src[0], src[1], src[2]);
    }
  }
}

void Present() {
  if (bound && bound->presenter) bound->presenter(bound->pixels.data(), bound->width, bound->height);
}

const std::uint32_t* Pixels(const Context* context) { return context->pixels.data(); }
int Width(const Context* context) { return context->width; }
int Height(const Context* context) { return context->height; }

}  // namespace draw
