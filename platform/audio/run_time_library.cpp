#include "audio/run_time_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace audio {

RunTimeLibrary::RunTimeLibrary(const char* soname, const char* variable) {
  const char* chosen = std::getenv(variable);
  if (chosen == nullptr || *chosen == '\0') chosen = soname;
  // Local: the library's names are reached through this handle only and join no one's lookup
  // (a library linked by the process keeps to what it was linked with).
  handle_ = dlopen(chosen, RTLD_NOW | RTLD_LOCAL);
}

void* RunTimeLibrary::Symbol(const char* name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

}  // namespace audio
