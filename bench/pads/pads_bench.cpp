// What a pad scan costs: the press counting alone, one press count query on an SDL virtual
// controller, and a whole ScanPads (six queries) with one or many controllers connected.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/controls.h"
#include "app/layout.h"
#include "gui/gui.h"
#include "joystick/joystick.h"
#include "joystick/press_counter.h"
#include "joystick/virtual_controllers.h"
#include "pads/pads.h"

namespace {

void CountingOnly(benchmark::State& state) {
  joystick::PortPresses port;
  std::uint32_t mask = 0;
  for (auto _ : state) {
    mask ^= 0x2A;  // three pads down, then up again
    for (const PadMapRow& row : PadMap) {
      joystick::RecordRead(port, mask);
      benchmark::DoNotOptimize(joystick::TakePresses(port, row.button));
    }
  }
}
BENCHMARK(CountingOnly);

// Attaches `controllers` virtual controllers and lists them as start-up does.
void ListKits(int controllers) {
  static bool started = false;
  if (!started) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Init();
    joystick::Init();
    MainWindow = gui::CreateTopLevelWindow("BTRX Drums", kWindowRect.x, kWindowRect.y,
                                           kWindowRect.width, kWindowRect.height);
    started = true;
  }
  static int attached = 0;
  for (; attached < controllers; ++attached) {
    virtual_controllers::Attach("Kit " + std::to_string(attached));
  }
  ControllerList = gui::CreateList(MainWindow, kControllerListRect.x, kControllerListRect.y,
                                   kControllerListRect.width, kControllerListRect.height);
  ListControllers();
}

void PressCountQuery(benchmark::State& state) {
  ListKits(1);
  int button = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(joystick::PressCount(button, 0));
    button = (button + 1) % 6;
  }
}
BENCHMARK(PressCountQuery);

// A scan with the pads idle, as 125 times a second while nobody plays.
void ScanIdle(benchmark::State& state) {
  ListKits(static_cast<int>(state.range(0)));
  for (auto _ : state) ScanPads();
  state.SetLabel(std::to_string(state.range(0)) + " controllers connected");
}
BENCHMARK(ScanIdle)->Arg(1)->Arg(16);

// A scan that finds three pads struck (the set's voices are empty, so nothing sounds).
void ScanWithStrikes(benchmark::State& state) {
  ListKits(1);
  bool down = false;
  for (auto _ : state) {
    down = !down;
    for (int button : {1, 2, 4}) virtual_controllers::SetButton(0, button, down);
    ScanPads();
  }
}
BENCHMARK(ScanWithStrikes);

}  // namespace

BENCHMARK_MAIN();
