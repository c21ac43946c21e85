// What a pad scan costs: the press counting alone, one read of an SDL virtual controller's press
// counts, and a whole ScanPads with one or many controllers connected; and how a scan's reads of
// the controller are spread in time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/controls.h"
#include "app/layout.h"
#include "gui/gui.h"
#include "joystick/after_read.h"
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
    joystick::RecordRead(port, mask);
    benchmark::DoNotOptimize(joystick::TakePresses(port));
  }
}
BENCHMARK(CountingOnly);

bool started = false;
int attached = 0;  // virtual controllers attached so far: they sit at ports 0, 1, ...

void Start() {
  if (started) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  joystick::Init();
  MainWindow = gui::CreateTopLevelWindow("BTRX Drums", kWindowRect.x, kWindowRect.y,
                                         kWindowRect.width, kWindowRect.height);
  started = true;
}

// Lists the controllers as start-up does, in a list of its own, and selects the one at `port`.
void ListAndSelect(int port) {
  ControllerList = gui::CreateList(MainWindow, kControllerListRect.x, kControllerListRect.y,
                                   kControllerListRect.width, kControllerListRect.height);
  ListControllers();
  gui::SelectItem(ControllerList, port);
}

// Attaches virtual controllers up to `controllers` in all and lists them; the first is selected.
void ListKits(int controllers) {
  Start();
  for (; attached < controllers; ++attached) {
    virtual_controllers::Attach("Kit " + std::to_string(attached));
  }
  ListAndSelect(0);
}

// Attaches a Pro kit (Rock Band drums for the PlayStation 3, known by their USB ids: flags for
// cymbals and pads, a second kick) after the controllers there are, once, lists them and selects
// it.
void ListProKit() {
  Start();
  static int port = -1;
  if (port < 0) {
    virtual_controllers::Attach("Pro Drums", 0x12ba, 0x0210);
    port = attached++;
  }
  ListAndSelect(port);
}

void PressCountsRead(benchmark::State& state) {
  ListKits(1);
  for (auto _ : state) benchmark::DoNotOptimize(joystick::TakePressCounts(0));
}
BENCHMARK(PressCountsRead);

// How a scan's reads of the controller are spread, a Pro kit idle: the reads a scan makes, and
// the time from its first read to its last. A kit's report that arrives between two of them is
// read in part by this scan and in part by the next; at 125 scans a second, the span times 125
// is the share of reports that meet a scan's reads under way (per 1000 reports).
void ScanReadSpan(benchmark::State& state) {
  ListProKit();
  using Clock = std::chrono::steady_clock;
  int reads = 0;
  Clock::time_point first, last;
  joystick::AfterEachRead([&](int) {
    last = Clock::now();
    if (reads++ == 0) first = last;
  });
  double spanSeconds = 0;
  double allReads = 0;
  for (auto _ : state) {
    reads = 0;
    ScanPads();
    allReads += reads;
    spanSeconds += std::chrono::duration<double>(last - first).count();
  }
  joystick::AfterEachRead({});
  const double scans = static_cast<double>(state.iterations());
  state.counters["reads"] = allReads / scans;
  state.counters["span_us"] = spanSeconds / scans * 1e6;
  state.counters["met_per_1000"] = spanSeconds / scans * 125 * 1000;
}
BENCHMARK(ScanReadSpan);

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
