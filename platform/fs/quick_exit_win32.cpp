#include "fs/quick_exit.h"

#include <windows.h>

#include <array>
#include <atomic>

namespace fs {
namespace {

std::array<void (*)(), 32> hooks{};
std::atomic<int> hookCount{0};

}  // namespace

int AtQuickExit(void (*hook)()) {
  const int at = hookCount.load();
  if (at >= static_cast<int>(hooks.size())) return -1;
  hooks[static_cast<std::size_t>(at)] = hook;
  hookCount.store(at + 1);
  return 0;
}

// Ends without the C runtime's own clean-up: as the process detaches, the runtime flushes every
// stream, and would wait for ever on one that another thread (a stalled audio output's, say)
// holds at that moment.
void QuickExit(int status) {
  for (int i = hookCount.exchange(0) - 1; i >= 0; --i) hooks[static_cast<std::size_t>(i)]();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}

}  // namespace fs
