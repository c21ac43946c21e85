// Telling the program of a change of output (audio.h's OnOutputChange, output.h's OutputChanged).
// A telling runs on whichever thread noticed the change, a sound server's real-time thread among
// them (JACK's shutdown callback must be written as a signal handler is): it only loads the
// program's hook and calls it, and the hook's own rule is a signal handler's.
#include <atomic>
#include <thread>

#include "audio/audio.h"
#include "audio/output.h"

namespace audio {
namespace {

std::atomic<void (*)()> wakeProgram{nullptr};
// Tellings under way, so that a hook replaced (at the process's end: by none) is waited for
// while a telling still calls it.
std::atomic<int> tellingsUnderWay{0};

}  // namespace

void OnOutputChange(void (*wake)()) {
  // Sequentially consistent, as the telling's count and load: either a telling sees the new
  // hook, or this sees that telling under way and waits for it (a hook's call is short).
  wakeProgram.store(wake);
  while (tellingsUnderWay.load() != 0) std::this_thread::yield();
}

void OutputChanged() {
  ChangeBegins();
  tellingsUnderWay.fetch_add(1);
  if (auto wake = wakeProgram.load()) wake();
  tellingsUnderWay.fetch_sub(1, std::memory_order_release);
  ChangeEnds();
}

}  // namespace audio
