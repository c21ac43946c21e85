// The audio facility's entry points: start and end, playbacks, and what it tells of the output.
// Loading is in load.cpp, the output's lifecycle in output_keeper.cpp, the playbacks' sounds in
// playbacks.cpp.
#include "audio/audio.h"

#ifdef __linux__
#include <malloc.h>
#endif

#include <atomic>
#include <cstdlib>

#include "audio/output.h"
#include "audio/output_keeper.h"
#include "audio/playbacks.h"
#include "audio/sound.h"
#include "process/process.h"

namespace audio {
namespace {

// Allocations up to this size come from the heap, which keeps up to kKeptFreeBytes of freed
// memory (see Init).
constexpr int kKeptAllocationBytes = 64 << 20;
constexpr int kKeptFreeBytes = 256 << 20;

bool initialised = false;

// However the process ends (quick_exit, exit from a library, a return from main), mixing stops
// before anything is freed: the exit-time destructors free the bank's sounds, which the audio
// thread would otherwise go on mixing. This waits only for a mix in progress, never for the
// output itself, so a stalled output (a device or file that takes nothing) cannot hold up the
// end; the output is not closed, which would wait for its thread. Nor is the program told of a
// change any more: what it was told through may be gone before a search's thread is.
void StopAtExit() {
  StopMixingForGood();
  OnOutputChange(nullptr);
}

}  // namespace

void Init() {
  if (initialised) return;
  initialised = true;
#ifdef __GLIBC__
  // Sounds are large and come and go a set at a time. Memory freed with one set stays with the
  // process (up to these limits) for the next set to reuse, instead of going back to the system
  // and being handed out again as fresh pages, whose faulting and clearing can cost more than
  // decoding and converting the set itself.
  mallopt(M_MMAP_THRESHOLD, kKeptAllocationBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
  static bool exitHookRegistered = false;
  if (!exitHookRegistered) {
    exitHookRegistered = process::AtQuickExit(StopAtExit) == 0 && std::atexit(StopAtExit) == 0;
  }
}

void Shutdown() {
  // Playbacks still in flight are let go with the mixer; the next Init starts afresh.
  ResetOutput();
  initialised = false;
}

void PlaySound(const SoundHandle& sound) {
  CollectFinished();
  const KeptOutput& output = Kept();
  // An output that plays nothing (none answers, or its server went away) takes no playback; a
  // sound made for another output's rate would sound at the wrong pitch and speed.
  if (!sound || sound->Frames() == 0 || sound->Rate() != output.rate || !output.ops->alive()) {
    return;
  }
  StartPlayback(output.feed->mixer, sound);
}

void CollectFinished() {
  KeepOutput();
  CollectPlaybacks(Kept().feed->mixer);
}

std::size_t LiveSounds() { return Sound::live.load(); }

SoundSamples Samples(const SoundHandle& sound) {
  if (!sound) return {};
  return SoundSamples{sound->Data(), sound->Frames()};
}

int SoundRate(const SoundHandle& sound) { return sound ? sound->Rate() : 0; }

int OutputRate() { return Kept().rate; }
bool OutputOpen() { return Kept().ops->alive(); }
std::string OutputName() { return Kept().ops->name; }
std::string OutputTrail() { return Kept().trail; }
std::uint64_t FramesMixed() {
  return Kept().feed->framesMixed.load(std::memory_order_relaxed);
}
std::size_t PlaybacksInFlight() { return Kept().feed->mixer.InFlight(); }

}  // namespace audio
