// Strike to scan: how long from a controller's device becoming readable until the event loop
// has its controller-input event in hand (a pipe stands in for the device). The pad scan that
// follows is measured by the pads benchmarks.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "gui/gui.h"

namespace {

void BM_DescriptorToEvent(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  int fds[2];
  if (pipe2(fds, O_NONBLOCK) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  static const int source = 0;
  gui::WatchDescriptor(fds[0], &source);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (write(fds[1], "x", 1) != 1) state.SkipWithError("write");
    gui::Event e;
    do e = gui::WaitEvent();
    while (e.kind != gui::EventKind::ControllerInput);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  gui::UnwatchDescriptor(fds[0]);
  close(fds[0]);
  close(fds[1]);
}
BENCHMARK(BM_DescriptorToEvent)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
