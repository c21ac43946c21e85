// Exit hooks where the C library has std::at_quick_exit (which may be called from any thread).
#include <cstdlib>

#include "process/process.h"

namespace process {

int AtQuickExit(void (*hook)()) { return std::at_quick_exit(hook) == 0 ? 0 : -1; }

void QuickExit(int status) { std::quick_exit(status); }

}  // namespace process
