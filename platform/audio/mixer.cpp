#include "audio/mixer.h"

#include <algorithm>

namespace audio {
namespace {

// x86-64 machines get the inner loop twice, for plain SSE2 and for AVX2, chosen when the program
// loads. Not under ThreadSanitizer: the chooser runs while the program is being loaded, before
// the sanitizer's runtime is ready, and its instrumented code crashes there. Not on Windows,
// whose executables have no load-time chooser (ifunc).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
#define BTRX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BTRX_VECTOR_CLONES
#endif

// The inner loop: one playback's samples added into the mix. Blocks of a fixed length let the
// compiler turn each block into a few vector additions even at -O2.
BTRX_VECTOR_CLONES
void AddInto(float* __restrict out, const float* __restrict src, std::size_t count) {
  constexpr std::size_t kBlock = 16;
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t k = 0; k < kBlock; ++k) out[i + k] += src[i + k];
  }
  for (; i < count; ++i) out[i] += src[i];
}

}  // namespace

Mixer::Generation::Generation(std::size_t cap)
    : capacity(cap), active(new Playback[cap]), incoming(cap + 1), finished(cap + 1) {}

Mixer::Mixer(std::size_t initialCapacity) {
  producing_ = collecting_ = mixing_ = new Generation(std::max<std::size_t>(initialCapacity, 1));
}

Mixer::~Mixer() {
  for (Generation* g = collecting_; g != nullptr;) {
    Generation* next = g->next;
    delete g;
    g = next;
  }
}

std::size_t Mixer::Capacity() const { return producing_->capacity; }

void Mixer::Start(const float* samples, std::size_t frames, std::uint32_t id) {
  if (inFlight_ == producing_->capacity) {
    auto* grown = new Generation(producing_->capacity * 2);
    producing_->next = grown;
    producing_->incoming.Push(Incoming{Playback{}, grown});
    producing_ = grown;
  }
  producing_->incoming.Push(Incoming{Playback{samples, samples + 2 * frames, id}, nullptr});
  ++inFlight_;
}

bool Mixer::NextFinished(std::uint32_t* id) {
  Finished note;
  while (collecting_->finished.Pop(&note)) {
    if (note.retired) {
      Generation* old = collecting_;
      collecting_ = old->next;
      delete old;
      continue;
    }
    --inFlight_;
    *id = note.id;
    return true;
  }
  return false;
}

void Mixer::Mix(float* out, int frames) {
  Incoming item;
  while (mixing_->incoming.Pop(&item)) {
    if (item.grown != nullptr) {
      Generation* old = mixing_;
      std::copy(old->active.get(), old->active.get() + activeCount_, item.grown->active.get());
      mixing_ = item.grown;
      // The last touch of the old generation: after this note the program's thread frees it.
      old->finished.Push(Finished{0, true});
      continue;
    }
    mixing_->active[activeCount_++] = item.playback;
  }

  const std::size_t count = frames > 0 ? 2 * static_cast<std::size_t>(frames) : 0;
  std::fill(out, out + count, 0.0f);
  const int rate = rate_.load(std::memory_order_relaxed);
  if (rate != limiterRate_ && rate > 0) {
    limiter_ = PeakLimiter(kDrumLimiter, rate);
    limiterRate_ = rate;
  }
  // Nothing sounding and the gain at rest: the period is silence, which the limiter would pass
  // as it is, and its passing would change nothing that comes out later (limiter.h). A playback
  // started before this call is active by now, so its first frame is mixed in this very period.
  if (activeCount_ == 0 && limiter_.AtRest()) return;
  Playback* active = mixing_->active.get();
  for (std::size_t i = 0; i < activeCount_;) {
    Playback& p = active[i];
    const std::size_t n = std::min(count, static_cast<std::size_t>(p.end - p.next));
    AddInto(out, p.next, n);
    p.next += n;
    // A finished playback leaves the active array once its note is queued (the queue has room
    // for every playback in flight; should it ever be full, the note is tried again next time).
    if (p.next == p.end && mixing_->finished.Push(Finished{p.id, false})) {
      p = active[--activeCount_];
    } else {
      ++i;
    }
  }
  limiter_.Process(out, count / 2);
}

}  // namespace audio
