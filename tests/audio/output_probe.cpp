// A helper process for the output tests: chooses and opens the audio output as the player does,
// in whatever surroundings the test gives it (environment, servers), prints what it chose, and
// counts what the audio thread's callbacks do while playbacks are mixed.
//
//   audio_output_probe SOUND.wav        choose, play the sound again and again, count
//   audio_output_probe --choose SOUND.wav  only choose and report, then end at once
//   audio_output_probe --mixer          count around the mixer alone, on this thread
//
// Prints "output=NAME", "trail=...", "rate=N", "choose_ms=N", then, once 50 callbacks have mixed
// playbacks, "callbacks=N allocations=N frees=N locks=N" (or "counting=off" in sanitizer builds,
// whose runtime owns the heap and the locks).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio/output.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BTRX_NO_COUNTING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define BTRX_NO_COUNTING 1
#endif
#endif

namespace {

// Set on the audio thread while one of the outputs' callbacks runs.
thread_local bool inCallback = false;
std::atomic<long> callbacks{0};
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> locks{0};

void Begin() {
  inCallback = true;
  callbacks.fetch_add(1, std::memory_order_relaxed);
}
void End() { inCallback = false; }

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void PrintCounts() {
#ifdef BTRX_NO_COUNTING
  Print("callbacks=" + std::to_string(callbacks.load()) + " counting=off");
#else
  Print("callbacks=" + std::to_string(callbacks.load()) +
        " allocations=" + std::to_string(allocations.load()) +
        " frees=" + std::to_string(frees.load()) + " locks=" + std::to_string(locks.load()));
#endif
}

// The mixer on its own: starts (with a growth of its capacity) and mixes, every mix watched.
int MixerOnly() {
  std::vector<float> sound(2 * 4096, 0.25f);
  std::vector<float> out(2 * 256);
  audio::Mixer mixer(2);
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 3; ++i) mixer.Start(sound.data(), 4096, static_cast<std::uint32_t>(i));
    Begin();
    mixer.Mix(out.data(), 256);
    End();
    std::uint32_t id;
    while (mixer.NextFinished(&id)) {
    }
  }
  Print("output=mixer");
  PrintCounts();
  return 0;
}

}  // namespace

// The counting heap and locks of this process: what a watched callback does is counted.
#ifndef BTRX_NO_COUNTING
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  if (inCallback) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  if (inCallback) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  if (inCallback) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (inCallback) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  if (inCallback) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t size) {
  if (inCallback) allocations.fetch_add(1, std::memory_order_relaxed);
  *p = __libc_memalign(alignment, size);
  return *p ? 0 : 12;  // ENOMEM
}
void free(void* p) {
  if (inCallback && p != nullptr) frees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(p);
}

using MutexCall = int (*)(pthread_mutex_t*);
MutexCall Next(const char* name) { return reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, name)); }

int pthread_mutex_lock(pthread_mutex_t* m) {
  static const MutexCall next = Next("pthread_mutex_lock");
  if (inCallback) locks.fetch_add(1, std::memory_order_relaxed);
  return next(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  static const MutexCall next = Next("pthread_mutex_trylock");
  if (inCallback) locks.fetch_add(1, std::memory_order_relaxed);
  return next(m);
}
}
#endif

int main(int argc, char** argv) {
  const bool chooseOnly = argc == 3 && std::strcmp(argv[1], "--choose") == 0;
  if (argc != 2 && !chooseOnly) {
    std::fprintf(stderr, "usage: audio_output_probe [--choose] SOUND.wav | --mixer\n");
    return 2;
  }
  audio::SetCallbackWatch({Begin, End});
  if (std::strcmp(argv[1], "--mixer") == 0) return MixerOnly();

  audio::Init();
  const auto start = std::chrono::steady_clock::now();
  const audio::SoundHandle sound = audio::LoadSound(argv[argc - 1]);
  const auto chosen = std::chrono::steady_clock::now();
  if (!sound) {
    std::fprintf(stderr, "cannot load %s\n", argv[argc - 1]);
    return 1;
  }
  Print("output=" + audio::OutputName());
  Print("trail=" + audio::OutputTrail());
  Print("rate=" + std::to_string(audio::OutputRate()));
  Print("choose_ms=" + std::to_string(
                           std::chrono::duration<double, std::milli>(chosen - start).count()));
  // A server that does not answer may hold up closing its output too: the choice is all.
  if (chooseOnly) std::_Exit(0);
  if (!audio::OutputOpen()) return 0;

  // Playbacks keep coming until 50 callbacks have mixed at least one of them.
  const long first = callbacks.load();
  while (callbacks.load() - first < 50) {
    audio::PlaySound(sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!audio::OutputOpen()) {
      Print("lost");
      return 1;
    }
  }
  audio::SetCallbackWatch({});
  const bool mixed = audio::FramesMixed() > 0 && audio::PlaybacksInFlight() > 0;
  PrintCounts();
  Print(mixed ? "mixed=yes" : "mixed=no");
  audio::Shutdown();
  return 0;
}
