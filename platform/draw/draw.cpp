#include "draw/draw.h"

#include <algorithm>
#include <array>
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

// One step of what a frame is made of: the viewport filled with a colour, or a picture's pixels
// (the facility's own copy, kept alive while the step is remembered) copied to a rectangle of the
// canvas from a place in the picture.
struct Step {
  std::uint32_t colour = 0;              // a fill; unused for a picture
  std::shared_ptr<const void> drawable;  // a picture's Drawable; null for a fill
  int left = 0, top = 0, right = 0, bottom = 0;  // on the canvas
  int pictureX = 0, pictureY = 0;                // the picture's pixel at (left, top)

  bool operator==(const Step&) const = default;
};

// The steps the back buffer's pixels are made of, the first of them a fill of the whole canvas
// (the viewport is always the whole canvas). A frame is a clear and what is drawn after it; while
// it repeats these steps one by one, no pixel is touched. Once it departs from them, the back
// buffer is made afresh from the steps repeated so far and the frame is drawn on from there; a
// frame that repeats all of them and nothing more leaves the back buffer as it is, and presenting
// it sends nothing when those pixels were presented already. A frame of more steps than are kept
// is drawn as it comes, and the next clear starts afresh.
constexpr std::size_t kKeptSteps = 16;

struct Context {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  State state;
  Presenter presenter;
  std::array<Step, kKeptSteps> steps{};
  std::size_t stepCount = 0;
  bool stepsKnown = false;    // the pixels are exactly steps[0, stepCount)
  bool repeating = false;     // the frame under way is steps[0, repeated), none of it drawn yet
  std::size_t repeated = 0;
  bool presented = false;     // the pixels as they are went to the presenter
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
  int width = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<Run> runs;
  std::vector<std::size_t> rowRuns;  // row y's runs are runs[rowRuns[y]] up to runs[rowRuns[y + 1]]
};

const std::shared_ptr<const void>& DrawableOf(const image::Picture& picture) {
  if (!picture.drawable) {
    auto made = std::make_shared<Drawable>();
    made->width = picture.width;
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
  return picture.drawable;
}

// Carries a step out on the context's pixels.
void Apply(Context& c, const Step& step) {
  auto row = [&c](int y) { return c.pixels.data() + static_cast<std::size_t>(y) * c.width; };
  if (!step.drawable) {
    // One row is filled; the others are copies of it.
    const std::size_t span = static_cast<std::size_t>(step.right - step.left);
    std::uint32_t* first = row(step.top) + step.left;
    std::fill(first, first + span, step.colour);
    for (int y = step.top + 1; y < step.bottom; ++y)
      std::memcpy(row(y) + step.left, first, span * sizeof(std::uint32_t));
    return;
  }
  const auto& drawable = *static_cast<const Drawable*>(step.drawable.get());
  const int width = step.right - step.left;
  for (int cy = step.top; cy < step.bottom; ++cy) {
    const int sy = step.pictureY + cy - step.top;
    const std::uint32_t* src = drawable.pixels.data() + static_cast<std::size_t>(sy) * drawable.width;
    std::uint32_t* dst = row(cy) + step.left - step.pictureX;
    for (std::size_t r = drawable.rowRuns[sy]; r < drawable.rowRuns[sy + 1]; ++r) {
      const int begin = std::max(drawable.runs[r].begin, step.pictureX);
      const int end = std::min(drawable.runs[r].end, step.pictureX + width);
      if (begin < end) std::memcpy(dst + begin, src + begin, (end - begin) * sizeof(std::uint32_t));
    }
  }
}

// Keeps the steps before `from` only, letting go of the pictures the others kept alive.
void ForgetSteps(Context& c, std::size_t from) {
  for (std::size_t i = from; i < c.stepCount; ++i) c.steps[i].drawable.reset();
  c.stepCount = from;
}

// Remembers a step just carried out on the pixels.
void Record(Context& c, const Step& step) {
  c.presented = false;
  if (!c.stepsKnown) return;
  if (c.stepCount == c.steps.size()) {
    // Too many to keep: the pixels are no longer described, and the pictures are let go of.
    ForgetSteps(c, 0);
    c.stepsKnown = false;
    return;
  }
  c.steps[c.stepCount++] = step;
}

// Brings the pixels to what the frame under way has asked for so far. Repeating all the steps
// they are made of, the frame is there already; repeating fewer, the pixels are made afresh from
// those (the rest are forgotten).
void Realize(Context& c) {
  if (!c.repeating) return;
  c.repeating = false;
  if (c.repeated == c.stepCount) return;
  for (std::size_t i = 0; i < c.repeated; ++i) Apply(c, c.steps[i]);
  ForgetSteps(c, c.repeated);
  c.presented = false;
}

// The next step of the frame under way: only counted while it repeats the steps the pixels are
// made of, else carried out and remembered.
void Take(Context& c, const Step& step) {
  if (c.repeating) {
    if (c.repeated < c.stepCount && c.steps[c.repeated] == step) {
      ++c.repeated;
      return;
    }
    Realize(c);
  }
  Apply(c, step);
  Record(c, step);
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
  // The pixels are a clear with the default colour.
  if (width > 0 && height > 0) {
    context->steps[0] = Step{Opaque(0, 0, 0), nullptr, 0, 0, width, height, 0, 0};
    context->stepCount = 1;
    context->stepsKnown = true;
  }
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
  const Step fill{s.clearColour, nullptr, s.viewLeft, s.viewTop, s.viewRight, s.viewBottom, 0, 0};
  // A clear of the whole canvas starts a frame: what was drawn before no longer shows.
  Context& c = *bound;
  if (c.stepsKnown && c.stepCount > 0 && c.steps[0] == fill) {
    c.repeating = true;
    c.repeated = 1;
    return;
  }
  c.repeating = false;
  ForgetSteps(c, 0);
  c.stepsKnown = true;
  Apply(c, fill);
  Record(c, fill);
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
  Take(*bound, Step{0, DrawableOf(*picture), x0, y0, x1, y1, x0 - static_cast<int>(left),
                    y0 - static_cast<int>(top)});
}

void Present() {
  if (!bound) return;
  Realize(*bound);
  if (bound->presented) return;
  bound->presented = true;
  if (bound->presenter) bound->presenter(bound->pixels.data(), bound->width, bound->height);
}

const std::uint32_t* Pixels(const Context* context) {
  // Reading back shows what the operations so far have asked for. The context is never made
  // const (CreateContext), so finishing its deferred drawing here is allowed.
  Realize(const_cast<Context&>(*context));
  return context->pixels.data();
}
int Width(const Context* context) { return context->width; }
int Height(const Context* context) { return context->height; }

}  // namespace draw
