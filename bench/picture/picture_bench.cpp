// Costs of the kit picture: decoding it once at start-up, and the paint that runs 62.5 times a
// second (into the back buffer alone, and on the real canvas, presented through Qt's offscreen
// platform). Each paint benchmark reports the memory allocations it makes per paint.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "app/controls.h"
#include "app/layout.h"
#include "draw/draw.h"
#include "gui/gui.h"
#include "image/image.h"
#include "picture/kit_picture.h"

namespace {

void LoadOnce() {
  RegisterKitPicture();
  if (!KitPicture) LoadKitPicture();
}

void ReportAllocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs/paint"] =
      static_cast<double>(allocation::Count() - before) / static_cast<double>(state.iterations());
}

void BM_LoadKitPicture(benchmark::State& state) {
  RegisterKitPicture();
  for (auto _ : state) {
    image::PictureHandle picture = image::LoadPicture("drums.jpg");
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_LoadKitPicture)->Unit(benchmark::kMicrosecond);

// The paint's own work: bind, clear colour, clear, draw, present (to nobody). Argument 0: every
// frame like the last (the idle program's paint); 1: every frame changed (the picture one row
// lower every other frame), so each is drawn in full.
void BM_PaintBackBuffer(benchmark::State& state) {
  LoadOnce();
  draw::Context* context = draw::CreateContext(kCanvasRect.width, kCanvasRect.height, nullptr);
  const bool changing = state.range(0) != 0;
  int frame = 0;
  const std::size_t before = allocation::Count();
  for (auto _ : state) {
    const int shift = changing ? (frame++ & 1) : 0;
    draw::Bind(context);
    draw::SetClearColour(255, 255, 255);
    draw::Clear();
    draw::DrawPicture(KitPicture.get(), 0.0f, static_cast<float>(kKitPictureTop + shift), 0);
    draw::Present();
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  draw::DestroyContext(context);
}
BENCHMARK(BM_PaintBackBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// PaintCanvas on the real canvas: the same, with the canvas showing the presented frame (the
// idle program's paint: every frame like the last).
void BM_PaintCanvas(benchmark::State& state) {
  LoadOnce();
  if (!Canvas) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Init();
    MainWindow = gui::CreateTopLevelWindow("BTRX Drums", kWindowRect.x, kWindowRect.y,
                                           kWindowRect.width, kWindowRect.height);
    Canvas = gui::CreateCanvas(MainWindow, kCanvasRect.x, kCanvasRect.y, kCanvasRect.width,
                               kCanvasRect.height);
  }
  const std::size_t before = allocation::Count();
  for (auto _ : state) PaintCanvas();
  ReportAllocations(state, before);
}
BENCHMARK(BM_PaintCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
