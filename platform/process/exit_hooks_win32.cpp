// Exit hooks on Windows: the C runtime that MinGW-w64 links against has no at_quick_exit, so the
// hooks are kept in a small table of the facility's own.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "process/process.h"

namespace process {
namespace {

std::array<std::atomic<void (*)()>, 32> hooks{};
// Slots taken. A slot is taken and then filled: QuickExit passes over one not filled yet.
std::atomic<std::size_t> taken{0};
std::atomic<bool> ran{false};

}  // namespace

int AtQuickExit(void (*hook)()) {
  // Takes the next slot in one step, so that two threads never take the same one.
  std::size_t at = taken.load();
  do {
    if (at >= hooks.size()) return -1;
  } while (!taken.compare_exchange_weak(at, at + 1));
  hooks[at].store(hook);
  return 0;
}

// Ends without the C runtime's own clean-up: as the process detaches, the runtime flushes every
// stream, and would wait for ever on one that another thread (a stalled audio output's, say)
// holds at that moment. The hooks run once, on the first call.
void QuickExit(int status) {
  if (!ran.exchange(true)) {
    for (std::size_t i = std::min(taken.load(), hooks.size()); i-- > 0;) {
      if (void (*const hook)() = hooks[i].load()) hook();
    }
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}

}  // namespace process
