/*
 * Captures PipeWire buffers with their graph time and turns a click's first loud sample into a
 * delay. A measuring thread arms the watch, notes the time and waits, while the process callback
 * wraps each buffer and passes its samples to the watch. The two sides meet only in the watch's
 * two atomics, so the callback never blocks on a lock.
 */
#include "sink_capture.h"

#include <spa/param/audio/format-utils.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace sinkcapture {

std::int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Stream::Start(const char* name, pw_direction direction, pw_properties* props,
                   void (*process)(void*)) {
  loop = pw_thread_loop_new(name, nullptr);
  // The stream keeps a pointer to `events`, so this object must stay where it is until Stop. The
  // callback's data pointer is null, so it has to find its stream by other means.
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = process;
  pw_properties_set(props, PW_KEY_CONFIG_NAME, "client-rt.conf");
  stream = pw_stream_new_simple(pw_thread_loop_get_loop(loop), name, props, &events, nullptr);
  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = kRate;
  info.channels = 2;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  pw_thread_loop_lock(loop);
  pw_stream_connect(stream, direction, PW_ID_ANY,
                    static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                 PW_STREAM_FLAG_MAP_BUFFERS |
                                                 PW_STREAM_FLAG_RT_PROCESS),
                    params, 1);
  pw_thread_loop_unlock(loop);
  pw_thread_loop_start(loop);
}

void Stream::Stop() {
  if (loop == nullptr) return;
  pw_thread_loop_lock(loop);
  pw_stream_destroy(stream);
  // Unlock before stopping: the stop waits for the loop's thread, which may itself need this lock
  // to finish.
  pw_thread_loop_unlock(loop);
  pw_thread_loop_stop(loop);
  pw_thread_loop_destroy(loop);
  loop = nullptr;
}

CapturedBuffer::CapturedBuffer(pw_stream* stream)
    : stream_(stream), buffer_(pw_stream_dequeue_buffer(stream)) {
  if (buffer_ == nullptr) return;
  const spa_data& d = buffer_->buffer->datas[0];
  samples = static_cast<const float*>(d.data);
  // A stereo float frame is 8 bytes, so a 1024-byte chunk holds 128 frames. A buffer without data
  // counts as 0 frames but is still queued back.
  frames = samples ? static_cast<int>(d.chunk->size / (2 * sizeof(float))) : 0;
  pw_time time{};
  pw_stream_get_time_n(stream, &time, sizeof time);
  cycleNs = time.now;
}

CapturedBuffer::~CapturedBuffer() {
  if (buffer_ != nullptr) pw_stream_queue_buffer(stream_, buffer_);
}

void ClickWatch::Arm() {
  // Cleared before the release store, so a callback that sees the watch armed cannot have its
  // onset overwritten by this zero.
  onsetNs_.store(0);
  armed_.store(true, std::memory_order_release);
}

void ClickWatch::Look(const float* samples, int frames, std::int64_t cycleNs) {
  if (!armed_.load(std::memory_order_acquire)) return;
  for (int i = 0; i < frames; ++i) {
    if (std::fabs(samples[2 * i]) > 0.1f) {
      // Frame 48 at 48000 Hz lies 1,000,000 ns into the cycle. The onset is stored before
      // disarming, so whoever sees the watch disarmed reads a finished value.
      onsetNs_.store(cycleNs + std::int64_t{i} * 1000000000 / kRate);
      armed_.store(false, std::memory_order_release);
      return;
    }
  }
}

std::optional<double> ClickWatch::WaitMs(std::int64_t sinceNs) {
  for (int waited = 0; waited < 500 && armed_.load(); ++waited) SleepMs(1);
  // Still armed means time ran out. The exchange also settles a click found just after the last
  // poll: it returns false, and that onset counts.
  if (armed_.exchange(false)) return std::nullopt;
  return static_cast<double>(onsetNs_.load() - sinceNs) / 1e6;
}

}  // namespace sinkcapture
