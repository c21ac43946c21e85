// Telling the program of a change of output (audio.h's OnOutputChange, output.h's OutputChanged).
#include <atomic>

#include "audio/audio.h"
#include "audio/output.h"

namespace audio {
namespace {

std::atomic<void (*)()> wakeProgram{nullptr};

}  // namespace

void OnOutputChange(void (*wake)()) { wakeProgram.store(wake); }

void OutputChanged() {
  if (auto wake = wakeProgram.load()) wake();
}

}  // namespace audio
