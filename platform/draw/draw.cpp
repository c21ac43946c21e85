#include "draw/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace draw {
namespace {

std::uint32_t Opaque(int r, int g, int b) {
  auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

// A context's drawing state. Every new context starts with these defaults and only the clear
// colour can be changed. Fixed for every context: the drawing colour white and alpha 1 (the
// picture's colours and alpha are drawn unchanged), mask blending, rotation 0 and scale 1.
struct State {
  float originX = 0.0f, originY = 0.0f;
  int viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;  // the whole canvas
  std::uint32_t clearColour = Opaque(0, 0, 0);
};

struct Context {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  State state;
  Presenter presenter;
};

namespace {

// The bound context, and the state the operations draw with: the bound context's own, which
// binding re-applies.
Context* bound = nullptr;
const State* active = nullptr;

// A picture as the drawing facility draws it: its pixels in the canvas's format, and per row the
// runs of pixels that mask blending lets through (alpha of at least one half, 128 of 255); the
// rest are skipped and nothing is mixed. Made at the first draw of the picture.
struct Run {
  int begin, end;
};
struct Drawable {
  std::vector<std::uint32_t> pixels;
  std::vector<Run> runs;
  std::vector<std::size_t> rowRuns;  // row y's runs are runs[rowRuns[y]] up to runs[rowRuns[y + 1]]
};

const Drawable& DrawableOf(const image::Picture& picture) {
  if (!picture.drawable) {
    auto made = std::make_shared<Drawable>();
    made->pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    made->rowRuns.push_back(0);
    const std::uint8_t* src = picture.rgba.data();
    for (int y = 0; y < picture.height; ++y) {
      int runStart = -1;
      for (int x = 0; x < picture.width; ++x, src += 4) {
        made->pixels[static_cast<std::size_t>(y) * picture.width + x] =
            0xFF000000u | std::uint32_t{src[0]} << 16 | std::uint32_t{src[1]} << 8 | src[2];
        const bool shown = src[3] >= 128;
        if (shown && runStart < 0) runStart = x;
        if (!shown && runStart >= 0) made->runs.push_back({runStart, x}), runStart = -1;
      }
      if (runStart >= 0) made->runs.push_back({runStart, picture.width});
      made->rowRuns.push_back(made->runs.size());
    }
    picture.drawable = std::move(made);
  }
  return *static_cast<const Drawable*>(picture.drawable.get());
}

}  // namespace

Context* CreateContext(int width, int height, Presenter presenter) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  auto* context = new Context{width, height, {}, {}, std::move(presenter)};
  context->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         Opaque(0, 0, 0));
  context->state.viewRight = width;
  context->state.viewBottom = height;
  return context;
}

void DestroyContext(Context* context) {
  if (bound == context) bound = nullptr, active = nullptr;
  delete context;
}

void Bind(Context* context) {
  bound = context;
  active = context ? &context->state : nullptr;
}

void SetClearColour(int red, int green, int blue) {
  if (bound) bound->state.clearColour = Opaque(red, green, blue);
}

void Clear() {
  if (!bound) return;
  const State& s = *active;
  if (s.viewLeft >= s.viewRight || s.viewTop >= s.viewBottom) return;
  // One row is filled; the others are copies of it.
  const std::size_t span = static_cast<std::size_t>(s.viewRight - s.viewLeft);
  auto row = [&](int y) {
    return bound->pixels.data() + static_cast<std::size_t>(y) * bound->width + s.viewLeft;
  };
  std::fill(row(s.viewTop), row(s.viewTop) + span, s.clearColour);
  for (int y = s.viewTop + 1; y < s.viewBottom; ++y)
    std::memcpy(row(y), row(s.viewTop), span * sizeof(std::uint32_t));
}

void DrawPicture(const image::Picture* picture, float x, float y, int frame) {
  if (!bound || !picture || frame != 0 || picture->frames < 1 || picture->width <= 0 ||
      picture->height <= 0) {
    return;
  }
  const std::size_t needed = static_cast<std::size_t>(picture->width) * picture->height * 4;
  if (picture->rgba.size() < needed) return;
  const State& s = *active;
  // Scale 1 and no rotation: every picture pixel lands on one canvas pixel, the reference point
  // on the position plus the origin. A position between pixels is rounded to the nearest one.
  const double px = std::round(static_cast<double>(x) + s.originX);
  const double py = std::round(static_cast<double>(y) + s.originY);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  const double left = px - picture->referenceX, top = py - picture->referenceY;
  // Clip to the viewport, in doubles so that far-off positions cannot overflow.
  const int x0 = static_cast<int>(std::max<double>(s.viewLeft, left));
  const int x1 = static_cast<int>(std::min<double>(s.viewRight, left + picture->width));
  const int y0 = static_cast<int>(std::max<double>(s.viewTop, top));
  const int y1 = static_cast<int>(std::min<double>(s.viewBottom, top + picture->height));
  if (x0 >= x1 || y0 >= y1) return;
  const int sx0 = x0 - static_cast<int>(left), sy0 = y0 - static_cast<int>(top);

  const Drawable& drawable = DrawableOf(*picture);
  for (int cy = y0; cy < y1; ++cy) {
    const int sy = sy0 + cy - y0;
    const std::uint32_t* src = drawable.pixels.data() + static_cast<std::size_t>(sy) * picture->width;
    std::uint32_t* dst = bound->pixels.data() + static_cast<std::size_t>(cy) * bound->width;
    for (std::size_t r = drawable.rowRuns[sy]; r < drawable.rowRuns[sy + 1]; ++r) {
      const int begin = std::max(drawable.runs[r].begin, sx0);
      const int end = std::min(drawable.runs[r].end, sx0 + (x1 - x0));
      if (begin < end)
        std::memcpy(dst + x0 + (begin - sx0), src + begin, (end - begin) * sizeof(std::uint32_t));
    }
  }
}

void Present() {
  if (bound && bound->presenter)
    bound->presenter(bound->pixels.data(), bound->width, bound->height);
}

const std::uint32_t* Pixels(const Context* context) { return context->pixels.data(); }
int Width(const Context* context) { return context->width; }
int Height(const Context* context) { return context->height; }

}  // namespace draw
