// Choosing the output: JACK, then PipeWire, then WASAPI, then SDL, each native probe bounded in
// time.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/mixer.h"
#include "audio/output.h"

namespace audio {
namespace {

// What one native output may cost the program's thread at most when its server is missing or
// does not answer: the PipeWire output keeps to it by itself, counting from its first request
// to the daemon; a JACK client opens on a helper thread that is given up on after a little more
// (the library's own start-up is part of it).
constexpr int kProbeBudgetMs = 200;
constexpr int kJackWaitMs = 300;

// Set for good as the process ends; counts the mixes under way, so that the end can wait for
// the one in progress and for nothing else.
std::atomic<bool> mixingStopped{false};
std::atomic<int> mixesUnderWay{0};

std::atomic<void (*)()> watchBegin{nullptr};
std::atomic<void (*)()> watchEnd{nullptr};

// One open attempt on a helper thread. When the program's thread stops waiting for it, the
// attempt is abandoned: should it still succeed later, the helper closes what it opened.
struct Attempt {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  bool opened = false;
  int rate = 0;
  std::string note;
};

// An output whose abandoned attempt has not returned yet is not tried again meanwhile.
std::atomic<int> pendingAttempt{0};
// Opened by the helper, the output plays silence until the program's thread takes it: an attempt
// given up on never touches the mixer, even in the moment before its helper closes it again.
std::atomic<bool> helperGate{false};

bool OpenBounded(const OutputOps& ops, OutputTarget target, int* rate, std::string* note) {
  std::atomic<int>& pending = pendingAttempt;
  if (pending.load() != 0) {
    *note = "no answer";
    return false;
  }
  helperGate.store(false);
  target.gate = &helperGate;
  auto attempt = std::make_shared<Attempt>();
  pending.fetch_add(1);
  std::thread([&ops, &pending, target, attempt] {
    int openedRate = 0;
    std::string why;
    const bool opened = ops.open(target, kProbeBudgetMs, &openedRate, &why);
    bool closeAgain = false;
    {
      std::lock_guard<std::mutex> hold(attempt->lock);
      attempt->finished = true;
      attempt->opened = opened;
      attempt->rate = openedRate;
      attempt->note = why;
      closeAgain = opened && attempt->abandoned;
      attempt->done.notify_all();
    }
    if (closeAgain) ops.close();
    pending.fetch_sub(1);
  }).detach();

  std::unique_lock<std::mutex> hold(attempt->lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJackWaitMs);
  if (!attempt->done.wait_until(hold, deadline, [&] { return attempt->finished; })) {
    attempt->abandoned = true;
    *note = "no answer";
    return false;
  }
  *note = attempt->note;
  if (!attempt->opened) return false;
  *rate = attempt->rate;
  helperGate.store(true, std::memory_order_release);
  return true;
}

using Clock = std::chrono::steady_clock;

// One entry: the output's name, what came of it, and what trying it cost ("[12 ms]").
void AddToTrail(std::string* trail, const char* name, const std::string& result,
                Clock::time_point since) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  if (!trail->empty()) *trail += "; ";
  *trail += name;
  *trail += ": ";
  *trail += result;
  *trail += " [" + std::to_string(ms.count()) + " ms]";
}

}  // namespace

#ifndef BTRX_HAVE_JACK
const OutputOps* JackOutput() { return nullptr; }
#endif
#ifndef BTRX_HAVE_PIPEWIRE
const OutputOps* PipeWireOutput() { return nullptr; }
#endif
#ifndef _WIN32
const OutputOps* WasapiOutput() { return nullptr; }
#endif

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
  mixingStopped.store(true);
  while (mixesUnderWay.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void SetCallbackWatch(CallbackWatch watch) {
  watchBegin.store(watch.begin);
  watchEnd.store(watch.end);
}

void CallbackBegins() {
  if (auto begin = watchBegin.load(std::memory_order_relaxed)) begin();
}

void CallbackEnds() {
  if (auto end = watchEnd.load(std::memory_order_relaxed)) end();
}

const OutputOps* ChooseOutput(const OutputTarget& target, int* rate, std::string* trail) {
  trail->clear();
  // The user's own choice of SDL driver is followed as asked.
  const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
  if (sdlDriver == nullptr || *sdlDriver == '\0') {
    const OutputOps* natives[3] = {JackOutput(), PipeWireOutput(), WasapiOutput()};
    for (int i = 0; i < 3; ++i) {
      if (natives[i] == nullptr) continue;
      std::string note;
      const auto start = Clock::now();
      const bool opened =
          natives[i] == JackOutput()
              ? OpenBounded(*natives[i], target, rate, &note)
              : natives[i]->open(target, kProbeBudgetMs, rate, &note);
      if (opened) {
        AddToTrail(trail, natives[i]->name, "open", start);
        return natives[i];
      }
      AddToTrail(trail, natives[i]->name, note.empty() ? "failed" : note, start);
    }
  }
  const OutputOps* sdl = SdlOutput();
  std::string note;
  const auto start = Clock::now();
  if (sdl->open(target, 0, rate, &note)) {
    AddToTrail(trail, sdl->name, note.empty() ? "open" : "open " + note, start);
    return sdl;
  }
  AddToTrail(trail, sdl->name, note.empty() ? "failed" : note, start);
  return nullptr;
}

}  // namespace audio
