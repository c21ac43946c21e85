// Strike to sink on a PipeWire graph, ours beside a plain reference client, in one run.
//
//   audio_strike_to_sink [QUANTUM]   measure (QUANTUM frames at 48 kHz, 128 unless given)
//   audio_strike_to_sink --choose    time the output choice alone and print what was tried
//
// Run it through bench/audio/strike-to-sink.sh, which starts a private headless PipeWire with a
// null sink ("btrx-null-sink") and stops it again.
//
// A capture stream records the null sink's monitor in the graph's own timing: each of its
// buffers carries the CLOCK_MONOTONIC time of its graph cycle, so a sample's time at the sink is
// that time plus its place in the buffer. A strike is a click started at a known CLOCK_MONOTONIC
// time: for ours, audio::PlaySound of a loaded click (the program's path from the pad scan on);
// for the reference, a pw_stream with the same quantum that writes the click from its very next
// process callback. Strike to sink is the click's onset time at the sink minus the strike's
// time. Glitches: 20 s of a steady 1 kHz tone, counting the places where the recorded samples
// leave the sine (dropped or repeated buffers).
#include <pipewire/pipewire.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "sink_capture.h"
#include "sound_writer.h"

namespace {

using namespace sinkcapture;

constexpr int kStrikes = 40;
constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5;

std::string Latency(int quantum) { return std::to_string(quantum) + "/" + std::to_string(kRate); }

// ---- The capture of the sink's monitor.
Stream capture;
ClickWatch click;
std::atomic<int> quantumSeen{0};
// Tone watching.
std::atomic<bool> toneWatching{false};
std::atomic<long> glitches{0};
std::atomic<long> toneSamples{0};
double prev1 = 0, prev2 = 0;
long sinceGlitch = 0;
long watched = 0;

void OnCapture(void*) {
  const CapturedBuffer b(capture.stream);
  if (!b.Taken()) return;
  const float* samples = b.samples;
  const int frames = b.frames;
  quantumSeen.store(frames, std::memory_order_relaxed);
  click.Look(samples, frames, b.cycleNs);
  if (toneWatching.load(std::memory_order_acquire)) {
    const double coeff = 2 * std::cos(2 * std::numbers::pi * kToneHz / kRate);
    for (int i = 0; i < frames; ++i) {
      const double x = samples[2 * i];
      // A pure sine follows x[n] = c x[n-1] - x[n-2]; anything else is a gap or a jump.
      if (watched >= 2 && std::fabs(x - (coeff * prev1 - prev2)) > 0.02) {
        if (sinceGlitch > kRate / 100) glitches.fetch_add(1);
        sinceGlitch = 0;
      } else {
        ++sinceGlitch;
      }
      prev2 = prev1;
      prev1 = x;
      ++watched;
    }
    toneSamples.fetch_add(frames);
  } else {
    watched = 0;
    sinceGlitch = kRate;
  }
}

void StartCapture(int quantum) {
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_TARGET_OBJECT, kSink,
      PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_NODE_LATENCY, Latency(quantum).c_str(), nullptr);
  capture.Start("btrx-bench-capture", PW_DIRECTION_INPUT, props, OnCapture);
}

// ---- The reference client: a click or a tone written straight from its process callback.
Stream reference;
std::atomic<bool> referenceClick{false};
std::atomic<bool> referenceTone{false};
int clickLeft = 0;
double tonePhase = 0;

void OnReference(void*) {
  pw_buffer* b = pw_stream_dequeue_buffer(reference.stream);
  if (b == nullptr) return;
  spa_data& d = b->buffer->datas[0];
  auto* out = static_cast<float*>(d.data);
  if (out == nullptr) {
    pw_stream_queue_buffer(reference.stream, b);
    return;
  }
  std::uint32_t frames = d.maxsize / (2 * sizeof(float));
  if (b->requested != 0) frames = std::min<std::uint32_t>(frames, b->requested);
  if (referenceClick.exchange(false)) clickLeft = kClickFrames;
  const bool tone = referenceTone.load();
  const double step = 2 * std::numbers::pi * kToneHz / kRate;
  for (std::uint32_t i = 0; i < frames; ++i) {
    float v = 0;
    if (clickLeft > 0) {
      v = kClickLevel;
      --clickLeft;
    } else if (tone) {
      v = static_cast<float>(kToneAmplitude * std::sin(tonePhase));
      tonePhase += step;
    }
    out[2 * i] = out[2 * i + 1] = v;
  }
  d.chunk->offset = 0;
  d.chunk->stride = 2 * sizeof(float);
  d.chunk->size = frames * 2 * sizeof(float);
  pw_stream_queue_buffer(reference.stream, b);
}

void StartReference(int quantum) {
  pw_properties* props =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                        PW_KEY_NODE_LATENCY, Latency(quantum).c_str(), nullptr);
  reference.Start("btrx-bench-reference", PW_DIRECTION_OUTPUT, props, OnReference);
}

// ---- Measuring.
struct Figures {
  std::vector<double> ms;  // strike to sink, one per strike heard
  int missed = 0;
  long glitches = 0;
  double toneSeconds = 0;
  int quantum = 0;
};

// Strikes with random gaps, so that they fall anywhere within a graph cycle.
template <typename Strike>
void MeasureStrikes(Figures* f, Strike strike) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> gap(60, 140);
  for (int i = 0; i < kStrikes; ++i) {
    SleepMs(gap(random));
    click.Arm();
    const std::int64_t t0 = NowNs();
    strike();
    const std::optional<double> ms = click.WaitMs(t0);
    if (ms) f->ms.push_back(*ms);
    else ++f->missed;
  }
  f->quantum = quantumSeen.load();
}

void MeasureTone(Figures* f, int seconds) {
  SleepMs(300);  // the tone is under way
  glitches.store(0);
  toneSamples.store(0);
  toneWatching.store(true, std::memory_order_release);
  SleepMs(seconds * 1000);
  toneWatching.store(false, std::memory_order_release);
  SleepMs(50);
  f->glitches = glitches.load();
  f->toneSeconds = static_cast<double>(toneSamples.load()) / kRate;
}

std::string WriteSound(const std::string& folder, const char* name, std::vector<float> frames) {
  const std::string path = folder + "/" + name;
  soundwriter::WriteFile(path, soundwriter::WavBytes(16, 2, kRate, frames));
  return path;
}

void Print(const char* who, const Figures& f) {
  const double worst = f.ms.empty() ? NAN : *std::max_element(f.ms.begin(), f.ms.end());
  const double best = f.ms.empty() ? NAN : *std::min_element(f.ms.begin(), f.ms.end());
  std::printf("%-10s quantum %4d  strike->sink median %5.2f ms  [%5.2f - %5.2f] of %zu (%d missed)"
              "  glitches %ld in %.1f s of tone\n",
              who, f.quantum, Median(f.ms), best, worst, f.ms.size(), f.missed, f.glitches,
              f.toneSeconds);
}

// A fresh folder in the system's temporary folder.
std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "btrx-strike-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

int ChooseOnly() {
  const std::string folder = TempFolder();
  if (folder.empty()) return 1;
  const std::string click = WriteSound(folder, "click.wav", std::vector<float>(2 * 480, 0.5f));
  audio::Init();
  const std::int64_t start = NowNs();
  const audio::SoundHandle sound = audio::LoadSound(click);
  const double ms = static_cast<double>(NowNs() - start) / 1e6;
  std::printf("choice took %.1f ms (the sound's loading included): %s -> %s\n", ms,
              audio::OutputTrail().c_str(),
              audio::OutputName().empty() ? "no output" : audio::OutputName().c_str());
  std::remove(click.c_str());
  rmdir(folder.c_str());
  std::fflush(stdout);
  std::_Exit(0);  // a server that does not answer may hold up closing its output too
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--choose") == 0) return ChooseOnly();
  const int quantum = argc > 1 ? std::atoi(argv[1]) : 128;
  if (quantum <= 0) {
    std::fprintf(stderr, "usage: audio_strike_to_sink [QUANTUM] | --choose\n");
    return 2;
  }
  // Our stream asks 128 frames; PipeWire takes another quantum from this variable.
  if (quantum != 128) setenv("PIPEWIRE_LATENCY", Latency(quantum).c_str(), 1);
  pw_init(&argc, &argv);

  const std::string folder = TempFolder();
  if (folder.empty()) return 1;
  std::vector<float> click(2 * kClickFrames, kClickLevel);
  std::vector<float> tone(2 * static_cast<std::size_t>(kRate) * 22);
  for (std::size_t i = 0; i < tone.size() / 2; ++i) {
    tone[2 * i] = tone[2 * i + 1] = static_cast<float>(
        kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kRate));
  }
  const std::string clickPath = WriteSound(folder, "click.wav", click);
  const std::string tonePath = WriteSound(folder, "tone.wav", tone);

  StartCapture(quantum);
  SleepMs(500);

  // Ours: the audio facility as the player uses it.
  Figures ours;
  audio::Init();
  const audio::SoundHandle clickSound = audio::LoadSound(clickPath);
  const audio::SoundHandle toneSound = audio::LoadSound(tonePath);
  std::printf("our output: %s (%s), rate %d\n", audio::OutputName().c_str(),
              audio::OutputTrail().c_str(), audio::OutputRate());
  SleepMs(500);
  MeasureStrikes(&ours, [&] { audio::PlaySound(clickSound); });
  audio::PlaySound(toneSound);
  MeasureTone(&ours, 20);
  audio::Shutdown();

  // The reference client at the same quantum.
  Figures ref;
  StartReference(quantum);
  SleepMs(500);
  MeasureStrikes(&ref, [] { referenceClick.store(true); });
  referenceTone.store(true);
  MeasureTone(&ref, 20);
  reference.Stop();
  capture.Stop();

  Print("ours", ours);
  Print("reference", ref);
  if (ours.ms.empty() || ref.ms.empty()) {
    std::printf("no strike heard on one side: no ratio\n");
    return 1;
  }
  std::printf("ratio ours/reference: median %.2f, worst %.2f; glitches %ld vs %ld\n",
              Median(ours.ms) / Median(ref.ms),
              *std::max_element(ours.ms.begin(), ours.ms.end()) /
                  *std::max_element(ref.ms.begin(), ref.ms.end()),
              ours.glitches, ref.glitches);
  std::remove(clickPath.c_str());
  std::remove(tonePath.c_str());
  rmdir(folder.c_str());
  return 0;
}
