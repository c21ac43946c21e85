#pragma once
// What the strike-to-sink measurements share: a PipeWire stream on a thread loop of its own, the
// watch for a click's onset in the null sink's monitor, and their clock.
//
// The sink's monitor is captured in the graph's own timing: each buffer carries the
// CLOCK_MONOTONIC time of its graph cycle, so a sample's time at the sink is that time plus its
// place in the buffer.
#include <pipewire/pipewire.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace sinkcapture {

constexpr int kRate = 48000;
constexpr int kClickFrames = 240;  // 5 ms
constexpr float kClickLevel = 0.8f;
constexpr char kSink[] = "btrx-null-sink";

std::int64_t NowNs();  // CLOCK_MONOTONIC
void SleepMs(int ms);
double Median(std::vector<double> v);  // NAN when empty

// Float stereo at kRate, on a thread loop of its own, real-time process callbacks.
struct Stream {
  pw_thread_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  pw_stream_events events{};

  void Start(const char* name, pw_direction direction, pw_properties* props,
             void (*process)(void*));
  void Stop();
};

// The capture stream's next buffer, handed back when this ends: its stereo frames and the time
// of its graph cycle. No buffer: no frames.
class CapturedBuffer {
 public:
  explicit CapturedBuffer(pw_stream* stream);
  ~CapturedBuffer();
  CapturedBuffer(const CapturedBuffer&) = delete;
  CapturedBuffer& operator=(const CapturedBuffer&) = delete;
  bool Taken() const { return buffer_ != nullptr; }

  const float* samples = nullptr;
  int frames = 0;
  std::int64_t cycleNs = 0;

 private:
  pw_stream* stream_;
  pw_buffer* buffer_;
};

// The first sample above a tenth of full scale after Arm, and when it reached the sink.
class ClickWatch {
 public:
  void Arm();
  // In the capture's process callback: a buffer of stereo frames and its graph cycle's time.
  void Look(const float* samples, int frames, std::int64_t cycleNs);
  // Waits up to half a second for the click; its delay after `sinceNs` in milliseconds, or
  // nothing when it was not heard (the watch is disarmed then).
  std::optional<double> WaitMs(std::int64_t sinceNs);
  bool Armed() const { return armed_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<std::int64_t> onsetNs_{0};
};

}  // namespace sinkcapture
