/*
 * Passes one work folder to the interruption hook through fixed buffers and an atomic state, whose
 * exchange lets either Untrack or Remove take it out of kTracked.
 */
#include "at_once.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace setstool::at_once {
namespace {

char folderPath[4096], markPath[4096];
enum State { kNothing, kTracked, kRemoving };
std::atomic<int> state{kNothing};
static_assert(std::atomic<int>::is_always_lock_free);

bool Copy(char (&to)[4096], const std::string& from) {
  if (from.size() >= sizeof to) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

void Track(const fs::WorkFolder& folder) {
  // Cleared first, so a hook that runs during the copying finds nothing tracked.
  state.store(kNothing);
  if (Copy(folderPath, folder.path) && Copy(markPath, folder.mark)) state.store(kTracked);
}

void Untrack() {
  int seen = kTracked;
  // A failed exchange loads the current state into `seen`.
  if (state.compare_exchange_strong(seen, kNothing) || seen == kNothing) return;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void Remove() {
  int seen = kTracked;
  if (state.compare_exchange_strong(seen, kRemoving)) fs::RemoveWorkFolderNow(folderPath, markPath);
}

}  // namespace setstool::at_once
