#pragma once
// The mixer: every playback in progress is a cursor into its sound's samples (interleaved stereo
// float at the output's rate), and a mix adds them all up at full volume and passes the sum
// through a peak limiter (limiter.h), so that it never reaches full scale however many playbacks
// overlap, and is left untouched while it stays at or below the limiter's threshold (and the
// gain has come back from the last time it did not).
//
// Two threads meet here. The program's thread starts playbacks (Start) and learns which have
// finished (NextFinished); the audio thread mixes (Mix). They share nothing but lock-free
// single-producer/single-consumer queues, so Mix never allocates, locks, frees or waits.
//
// No playback is ever refused for their number. Everything the audio thread touches belongs to a
// "generation" sized for a number of playbacks in flight (started and not yet reported finished
// to the program's thread): its active array and both queues are large enough for that many, so
// no push can fail. When a start would exceed it, the program's thread builds a generation twice
// as large and sends it down the old incoming queue as its last item; the audio thread moves its
// active playbacks over, switches, and sends a retirement note as the old finished queue's last
// item; the program's thread frees the old generation when it reads that note.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/limiter.h"
#include "audio/spsc_ring.h"

namespace audio {

class Mixer {
 public:
  explicit Mixer(std::size_t initialCapacity = 1024);
  // Only when no Mix call is running or can start.
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Program's thread: a new playback of `frames` stereo frames at `samples`, which must stay
  // valid until the playback is reported finished. `id` comes back from NextFinished.
  void Start(const float* samples, std::size_t frames, std::uint32_t id);
  // Program's thread: the id of one more finished playback; false when none is waiting.
  bool NextFinished(std::uint32_t* id);
  // Program's thread: playbacks started and not yet reported finished.
  std::size_t InFlight() const { return inFlight_; }
  // Program's thread: how many playbacks can be in flight before the next growth.
  std::size_t Capacity() const;

  // Program's thread, once the output's rate is known (before the first Start): the rate the
  // limiter's hold and release are counted in. Until then they are counted at 48 kHz.
  void SetRate(int rate) { rate_.store(rate, std::memory_order_relaxed); }

  // Audio thread: writes `frames` stereo frames (2 * frames floats) of the mix to `out`.
  void Mix(float* out, int frames);

 private:
  struct Playback {
    const float* next;
    const float* end;
    std::uint32_t id;
  };
  struct Generation;
  struct Incoming {
    Playback playback;
    Generation* grown;  // not null: switch to this generation; the item carries no playback
  };
  struct Finished {
    std::uint32_t id;
    bool retired;  // the generation's last note: the program's thread moves on and frees it
  };
  struct Generation {
    explicit Generation(std::size_t capacity);
    const std::size_t capacity;
    const std::unique_ptr<Playback[]> active;
    SpscRing<Incoming> incoming;  // capacity starts and one switch
    SpscRing<Finished> finished;  // capacity notes and one retirement
    Generation* next = nullptr;   // set by the program's thread when it grows
  };

  // Program's thread.
  Generation* producing_;   // where starts go
  Generation* collecting_;  // where finished notes are read (the oldest generation still alive)
  std::size_t inFlight_ = 0;

  static constexpr int kDefaultRate = 48000;
  std::atomic<int> rate_{kDefaultRate};

  // Audio thread.
  Generation* mixing_;
  std::size_t activeCount_ = 0;
  int limiterRate_ = kDefaultRate;
  PeakLimiter limiter_{kDrumLimiter, kDefaultRate};
};

}  // namespace audio
