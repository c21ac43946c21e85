// Choosing the output: a loop over the table of outputs, each probe bounded in time; and the
// search for an output again once the chosen one has lost its server.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "audio/open_attempt.h"
#include "audio/output.h"

namespace audio {

#ifndef BTRX_HAVE_JACK
const OutputOps* JackOutput() { return nullptr; }
#endif
#ifndef BTRX_HAVE_PIPEWIRE
const OutputOps* PipeWireOutput() { return nullptr; }
#endif
#ifndef _WIN32
const OutputOps* WasapiOutput() { return nullptr; }
#endif

namespace {

// How an output's open is kept within its bound: by the output itself, or by opening it on a
// helper thread that is given up on (its library can block in the open, beyond our reach).
enum class Probe { InPlace, OnHelperThread };

struct OutputEntry {
  const OutputOps* (*ops)();  // null where this build or system has no such output
  // A client of the sound server itself: passed over when the user names an SDL driver, and
  // looked for again when its server goes away.
  bool native;
  Probe probe;
};

// Every output, in the order they are tried (a system's own native output, where it has one
// that is not a server's client, belongs first).
constexpr OutputEntry kOutputs[] = {
    {WasapiOutput, true, Probe::InPlace},
    {JackOutput, true, Probe::OnHelperThread},
    {PipeWireOutput, true, Probe::InPlace},
    {SdlOutput, false, Probe::InPlace},
};

// An output whose abandoned attempt has not returned yet is not tried again meanwhile.
std::atomic<int> pendingAttempt{0};
// Opened by the helper, the output plays silence until the waiting thread takes it: an attempt
// given up on never touches the mixer, even in the moment before its helper closes it again.
std::atomic<bool> helperGate{false};

bool OpenOnHelper(const OutputOps& ops, OutputTarget target, int* rate, std::string* note) {
  std::atomic<int>& pending = pendingAttempt;
  if (pending.load() != 0) {
    *note = "no answer";
    return false;
  }
  helperGate.store(false);
  target.gate = &helperGate;
  auto attempt = std::make_shared<OpenAttempt>();
  // Raised for the helper's lifetime: a helper that could not be made (the system is out of
  // threads) leaves no attempt behind, and the output is tried again next time.
  pending.fetch_add(1);
  try {
    std::thread([&ops, &pending, target, attempt] {
      OpenAttempt::Result result;
      result.opened = ops.open(target, &result.rate, &result.note);
      const bool opened = result.opened;
      if (attempt->Finish(std::move(result)) && opened) ops.close();
      pending.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    pending.fetch_sub(1);
    *note = "no thread";
    return false;
  }

  const std::optional<OpenAttempt::Result> result = attempt->Wait(kHelperWaitMs);
  if (!result) {
    *note = "no answer";
    return false;
  }
  *note = result->note;
  if (!result->opened) return false;
  *rate = result->rate;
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

// The first output of the table that opens, native ones only when asked.
const OutputOps* FirstThatOpens(const OutputTarget& target, bool nativeOnly, int* rate,
                                std::string* trail) {
  trail->clear();
  // The user's own choice of SDL driver is followed as asked.
  const char* sdlDriver = std::getenv("SDL_AUDIODRIVER");
  const bool sdlAsked = sdlDriver != nullptr && *sdlDriver != '\0';
  for (const OutputEntry& entry : kOutputs) {
    const OutputOps* ops = entry.ops();
    if (ops == nullptr || (entry.native ? sdlAsked : nativeOnly)) continue;
    std::string note;
    const auto start = Clock::now();
    const bool opened = entry.probe == Probe::OnHelperThread
                            ? OpenOnHelper(*ops, target, rate, &note)
                            : ops->open(target, rate, &note);
    if (opened) {
      AddToTrail(trail, ops->name, note.empty() ? "open" : "open " + note, start);
      return ops;
    }
    AddToTrail(trail, ops->name, note.empty() ? "failed" : note, start);
  }
  return nullptr;
}

}  // namespace

const OutputOps* ChooseOutput(const OutputTarget& target, int* rate, std::string* trail) {
  if (const OutputOps* ops = FirstThatOpens(target, false, rate, trail)) return ops;
  std::string note;
  NullOutput()->open(target, rate, &note);
  return NullOutput();
}

// Shared by the program's thread and the search's; the lock is never held across a probe.
struct OutputSearch {
  OutputTarget target;
  std::mutex lock;
  std::condition_variable wake;
  bool ending = false;
  const OutputOps* found = nullptr;
  bool taken = false;
  int rate = 0;
  std::string trail;
  std::thread thread;
};

namespace {

// The first probe is at once (a server may be back already, or never have gone: it only dropped
// us), the others follow every period. The program learns of a find at once (OutputChanged).
void Search(OutputSearch* search) {
  std::unique_lock<std::mutex> hold(search->lock);
  while (!search->ending) {
    hold.unlock();
    int rate = 0;
    std::string trail;
    const OutputOps* ops = FirstThatOpens(search->target, true, &rate, &trail);
    hold.lock();
    if (ops != nullptr) {
      search->found = ops;
      search->rate = rate;
      search->trail = trail;
      hold.unlock();
      OutputChanged();
      return;
    }
    const auto period = std::chrono::milliseconds(kSearchPeriodMs);
    search->wake.wait_for(hold, period, [&] { return search->ending; });
  }
}

}  // namespace

OutputSearch* StartOutputSearch(const OutputTarget& target) {
  auto* search = new OutputSearch;
  search->target = target;
  try {
    search->thread = std::thread(Search, search);
  } catch (const std::system_error&) {
    delete search;
    return nullptr;
  }
  return search;
}

const OutputOps* FoundOutput(OutputSearch* search, int* rate, std::string* trail) {
  std::lock_guard<std::mutex> hold(search->lock);
  if (search->found == nullptr || search->taken) return nullptr;
  search->taken = true;
  *rate = search->rate;
  *trail = search->trail;
  return search->found;
}

void EndOutputSearch(OutputSearch* search) {
  {
    std::lock_guard<std::mutex> hold(search->lock);
    search->ending = true;
  }
  search->wake.notify_all();
  search->thread.join();
  if (search->found != nullptr && !search->taken) search->found->close();
  delete search;
}

}  // namespace audio
