#pragma once
// Ending the process at once with exit-time hooks of the program's own: std::at_quick_exit and
// std::quick_exit where the C library has them, a small table of hooks where it has not (the
// Windows C runtime that MinGW-w64 links against).
#include <cstdlib>

namespace fs {

#ifdef _WIN32
// Registers a hook (at most 32); false when the table is full.
int AtQuickExit(void (*hook)());
// Runs the registered hooks, the last registered first, and ends the process with that status.
[[noreturn]] void QuickExit(int status);
#else
inline int AtQuickExit(void (*hook)()) { return std::at_quick_exit(hook); }
[[noreturn]] inline void QuickExit(int status) { std::quick_exit(status); }
#endif

}  // namespace fs
