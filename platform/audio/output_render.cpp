// The real-time path every output shares: the mix into a system's buffer, the stop at the end of
// the process, and the watch tests put around the callbacks. Called from the outputs' audio
// threads: nothing here allocates, locks, frees, waits or logs.
#include <algorithm>
#include <atomic>
#include <thread>

#include "audio/mixer.h"
#include "audio/output.h"

namespace audio {
namespace {

// Set for good as the process ends; counts the mixes under way, so that the end can wait for
// the one in progress and for nothing else.
std::atomic<bool> mixingStopped{false};
std::atomic<int> mixesUnderWay{0};

std::atomic<void (*)()> watchBegin{nullptr};
std::atomic<void (*)()> watchEnd{nullptr};
std::atomic<void (*)()> watchChangeBegin{nullptr};
std::atomic<void (*)()> watchChangeEnd{nullptr};

}  // namespace

void RenderOutput(const OutputTarget& target, float* out, int frames) {
  // Announced before the stop is looked at (both sequentially consistent), so that a stop
  // either sees this mix under way or this mix sees the stop.
  mixesUnderWay.fetch_add(1);
  const bool shut = mixingStopped.load() ||
                    (target.gate != nullptr && !target.gate->load(std::memory_order_acquire));
  if (shut) {
    std::fill(out, out + 2 * static_cast<std::size_t>(frames > 0 ? frames : 0), 0.0f);
  } else {
    target.mixer->Mix(out, frames);
    target.framesMixed->fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
  }
  mixesUnderWay.fetch_sub(1, std::memory_order_release);
}

void StopMixingForGood() {
  // The other half of the pattern in RenderOutput: the stop's store and this load are both
  // sequentially consistent too. With a weaker load, the stop could read no mix under way while
  // a mix that has not yet seen the stop goes on into sounds about to be freed.
  mixingStopped.store(true);
  while (mixesUnderWay.load() != 0) std::this_thread::yield();
}

void SetCallbackWatch(CallbackWatch watch) {
  watchBegin.store(watch.begin);
  watchEnd.store(watch.end);
  watchChangeBegin.store(watch.changeBegin);
  watchChangeEnd.store(watch.changeEnd);
}

void CallbackBegins() {
  if (auto begin = watchBegin.load(std::memory_order_relaxed)) begin();
}

void CallbackEnds() {
  if (auto end = watchEnd.load(std::memory_order_relaxed)) end();
}

void ChangeBegins() {
  if (auto begin = watchChangeBegin.load(std::memory_order_relaxed)) begin();
}

void ChangeEnds() {
  if (auto end = watchChangeEnd.load(std::memory_order_relaxed)) end();
}

}  // namespace audio
