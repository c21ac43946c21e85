// Key to sink: strikes made as real X key presses on a window, timed until their click reaches a
// PipeWire null sink. The Linux side of bench/audio/strike-to-sink-windows.sh, which runs the
// Windows player and a reference client under wine on a private headless PipeWire.
//
//   audio_key_to_sink --click FILE.wav        writes the click the strikes play (240 frames at 0.8)
//   audio_key_to_sink --probe [KEY]           one key press: status 0 when its click is heard
//   audio_key_to_sink STRIKES PID [KEY]       settles, strikes, prints figures
//
// The window to strike must have the keyboard focus (the script activates it). The sink's
// monitor is captured in the graph's own timing: each buffer carries the CLOCK_MONOTONIC time of
// its graph cycle, so a sample's time at the sink is that time plus its place in the buffer; a
// strike's time is taken on CLOCK_MONOTONIC as its key press is sent (XTest). Before the strikes
// the client is settled as every client is: stopped (SIGSTOP) for 100 ms, so that wine's
// PulseAudio driver goes through one underflow and takes the latency it keeps afterwards. Prints
// one line: "strikes N median M min A max B missed K steps S" (milliseconds; steps: strikes more
// than 5 ms later than the one before them... counted to show the underflows met mid-run).
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <pipewire/pipewire.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sink_capture.h"
#include "sound_writer.h"

namespace {

using namespace sinkcapture;

Stream capture;
ClickWatch click;

void OnCapture(void*) {
  const CapturedBuffer b(capture.stream);
  click.Look(b.samples, b.frames, b.cycleNs);
}

void StartCapture() {
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                        PW_KEY_TARGET_OBJECT, kSink, PW_KEY_STREAM_CAPTURE_SINK, "true", nullptr);
  capture.Start("btrx-bench-capture", PW_DIRECTION_INPUT, props, OnCapture);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--click") == 0) {
    const std::vector<float> click(kClickFrames, kClickLevel);
    return soundwriter::WriteFile(argv[2], soundwriter::WavBytes(16, 1, kRate, click)) ? 0 : 1;
  }
  const bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
  if (!probe && argc < 3) {
    std::fprintf(stderr, "usage: audio_key_to_sink --click FILE | --probe [KEY] | STRIKES PID [KEY]\n");
    return 2;
  }
  const int strikes = probe ? 1 : std::atoi(argv[1]);
  const pid_t pid = probe ? 0 : static_cast<pid_t>(std::atoi(argv[2]));
  const char* keyName = probe ? (argc > 2 ? argv[2] : "3") : (argc > 3 ? argv[3] : "3");

  using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  const auto fakeKey = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (fakeKey == nullptr || display == nullptr) {
    std::fprintf(stderr, "audio_key_to_sink: no X display or no XTest\n");
    return 1;
  }
  const unsigned keycode = XKeysymToKeycode(display, XStringToKeysym(keyName));

  pw_init(&argc, &argv);
  StartCapture();
  SleepMs(500);

  // Settled as every client is: one underflow, then time to take the latency it keeps. A probe
  // only asks whether one key press is heard: the window has the keys.
  if (!probe) {
    kill(pid, SIGSTOP);
    SleepMs(100);
    kill(pid, SIGCONT);
    SleepMs(1500);
  }

  std::mt19937 random(7);
  std::uniform_int_distribution<int> gap(150, 300);
  std::vector<double> ms;
  int missed = 0;
  for (int i = 0; i < strikes; ++i) {
    SleepMs(gap(random));
    click.Arm();
    const std::int64_t t0 = NowNs();
    fakeKey(display, keycode, True, 0);
    XFlush(display);
    SleepMs(30);
    fakeKey(display, keycode, False, 0);
    XFlush(display);
    const std::optional<double> heard = click.WaitMs(t0);
    if (heard) ms.push_back(*heard);
    else ++missed;
  }
  capture.Stop();
  XCloseDisplay(display);
  if (probe) return ms.empty() ? 1 : 0;
  if (ms.empty()) {
    std::printf("strikes 0 missed %d\n", missed);
    return 1;
  }
  int steps = 0;
  for (std::size_t i = 1; i < ms.size(); ++i) steps += ms[i] > ms[i - 1] + 5 ? 1 : 0;
  std::printf("strikes %zu median %.2f min %.2f max %.2f missed %d steps %d\n", ms.size(),
              Median(ms), *std::min_element(ms.begin(), ms.end()),
              *std::max_element(ms.begin(), ms.end()), missed, steps);
  return 0;
}
