#include "fs/quick_exit.h"

#include <unistd.h>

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

void QuickExit(int status) {
  for (int i = hookCount.exchange(0) - 1; i >= 0; --i) hooks[static_cast<std::size_t>(i)]();
  _exit(status);
}

}  // namespace fs
