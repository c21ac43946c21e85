// Stopping all mixing for good, as the process ends, while outputs' callbacks mix on threads of
// their own: once the stop returns, no callback is in a mixer or enters one again, so the sounds
// they mixed can be freed. Each round runs in a child process of its own (the stop is for good):
// several callbacks mix their playbacks without pause, the stop comes at a moment of its own,
// and the sounds are then overwritten at once. A mix that went on after the stop would play the
// overwritten samples, and ThreadSanitizer (scripts/hardening.sh) reports it as a race.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "audio/output.h"

namespace {

constexpr int kCallbacks = 3;
constexpr int kChunk = 256;
constexpr std::size_t kSoundFrames = 1 << 18;
constexpr float kPlayed = 0.25f, kOverwritten = -0.5f;

// One output's callback on a thread of its own, mixing one long playback again and again.
struct Callback {
  audio::Mixer mixer;
  std::atomic<std::uint64_t> frames{0};
  std::vector<float> sound = std::vector<float>(2 * kSoundFrames, kPlayed);
  std::atomic<long> mixes{0};
  std::atomic<bool> heardOverwritten{false};
};

// One round: true when no mix played a sample overwritten after the stop.
bool StopWhileMixing() {
  std::vector<std::unique_ptr<Callback>> callbacks;
  for (int i = 0; i < kCallbacks; ++i) {
    callbacks.push_back(std::make_unique<Callback>());
    callbacks.back()->mixer.Start(callbacks.back()->sound.data(), kSoundFrames, 0);
  }
  std::atomic<bool> end{false};
  std::vector<std::thread> threads;
  for (auto& c : callbacks) {
    threads.emplace_back([&end, c = c.get()] {
      const audio::OutputTarget target{&c->mixer, &c->frames};
      float out[2 * kChunk];
      while (!end.load()) {
        audio::RenderOutput(target, out, kChunk);
        if (std::find(out, out + 2 * kChunk, kOverwritten) != out + 2 * kChunk) {
          c->heardOverwritten.store(true);
        }
        ++c->mixes;
      }
    });
  }
  // Every callback is under way before the stop.
  for (auto& c : callbacks) {
    while (c->mixes.load() < 10) std::this_thread::yield();
  }
  audio::StopMixingForGood();
  // Overwritten from where each playback stands (the frames its callback has mixed) onwards
  // first, where a mix still under way would read next.
  for (auto& c : callbacks) {
    const std::size_t at = std::min<std::size_t>(c->frames.load(), kSoundFrames);
    const auto from = c->sound.begin() + 2 * static_cast<std::ptrdiff_t>(at);
    std::fill(from, c->sound.end(), kOverwritten);
    std::fill(c->sound.begin(), from, kOverwritten);
  }
  // The callbacks go on (they play silence now) for a while after the sounds changed.
  for (auto& c : callbacks) {
    const long after = c->mixes.load();
    while (c->mixes.load() < after + 10) std::this_thread::yield();
  }
  end.store(true);
  for (std::thread& t : threads) t.join();
  return std::none_of(callbacks.begin(), callbacks.end(),
                      [](const auto& c) { return c->heardOverwritten.load(); });
}

TEST(StopMixingForGood, NoCallbackMixesOnceItReturns) {
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(StopWhileMixing() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << " ended by signal";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round << ": a mix went on after the stop";
  }
}

}  // namespace
