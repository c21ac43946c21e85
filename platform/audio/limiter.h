#pragma once
// The peak limiter at the end of the mix. Strikes of full-level samples that overlap add up past
// full scale; the limiter turns the sum down just enough that no output sample passes its
// ceiling. A sum that never passes its threshold comes out exactly as it went in (a voice
// normalised to -1 dBFS and heard alone plays bit for bit); once the sum has passed it, the gain
// stays down for a while even on quiet samples: for the hold, then until the release has brought
// it back (about 110 ms after a six-pad pile-up, see kDrumLimiter).
//
// It looks at nothing ahead: a look-ahead would delay every strike, and being heard at once comes
// first. So the gain falls within the very sample that would pass the ceiling, and everything
// else is about how it comes back:
//
//   Detector   linked stereo: one gain for both sides, from the louder one, so that a pile-up on
//              one side neither moves the kit's stereo picture nor lets the other side through
//              at full level.
//   Envelope   the larger of the sample's own level and a held peak. A new peak raises it at
//              once; it is then held for the hold time, so that the gain does not follow the
//              waveform of a low drum (the hold outlasts half a period down to 25 Hz), and
//              released exponentially. While it is held, a level within 2 % under it starts
//              the hold afresh: a steady tone's next crest, sampled a hair lower than the last,
//              keeps the gain where the first one set it, instead of letting it go and taking it
//              again. The release is smoothed once more (a one-pole follower on the falling side
//              only), so the gain leaves its held value without a corner. The release is tens
//              of milliseconds, as drums decay: the gain comes back before the next strike of a
//              fast roll, and a crash's tail is not held down for seconds.
//   Gain curve a soft knee into a brick wall, in decibels: unity up to the threshold; over the
//              knee the output level bends (quadratically) from the envelope's level onto the
//              ceiling; above the knee it stays on the ceiling. The gain is the curve's level
//              over the envelope, so no sample, being no louder than the envelope, passes the
//              ceiling.
//
// Audio thread only: Process neither allocates, locks nor waits. A new limiter starts with unity
// gain; the facility makes one with each output's mixer, so an output starts afresh.
#include <cstddef>

namespace audio {

// What a limiter does; the player's own is kDrumLimiter.
struct LimiterShape {
  double thresholdDb;     // the sum passes unchanged while its envelope stays at or below this
  double ceilingDb;       // no output sample is louder than this
  double holdSeconds;     // a peak holds the gain this long
  double releaseSeconds;  // then the gain comes back with this time constant
  double smoothSeconds;   // the release's own smoothing (0: none)
};

// Threshold -0.5 dBFS: half a decibel over the sets tool's normalised level, more than the
// inter-sample peaks that conversion to the output's rate adds to real drum voices, so such a
// voice heard alone is never touched. Ceiling -0.2 dBFS: accents stay loud, and a sink that
// converts to 16 bits or resamples gently still never reaches full scale. Hold 20 ms, release
// 40 ms smoothed over 10 ms: the gain is back at unity about 110 ms after a six-pad pile-up
// ends, and the smoothing keeps a decaying pile's gain from stepping with each new peak.
inline constexpr LimiterShape kDrumLimiter{-0.5, -0.2, 0.020, 0.040, 0.010};
// The knee needs room between the two; were the ceiling under the threshold, a sum between them
// would pass untouched, louder than the ceiling.
static_assert(kDrumLimiter.ceilingDb > kDrumLimiter.thresholdDb,
              "the limiter's ceiling must lie above its threshold");

class PeakLimiter {
 public:
  PeakLimiter(const LimiterShape& shape, int rate);

  // Limits `frames` interleaved stereo frames in place.
  void Process(float* samples, std::size_t frames);

  // The gain is at unity and nothing before counts any more: the envelope is at or below the
  // threshold, so every sample passes untouched until one passes the threshold, and that one
  // sets the held peak and the envelope to its own level whatever they were. Silence may then
  // go by without Process: what comes out afterwards is what would have come out had it run.
  bool AtRest() const { return envelope_ <= threshold_; }

 private:
  float GainFor(float envelope) const;

  double thresholdDb_;
  double kneeWidthDb_;  // the knee runs from the threshold this far up, onto the ceiling
  float threshold_;  // linear
  float kneeTop_;    // linear: the envelope level where the curve meets the ceiling
  float ceiling_;    // linear
  long holdFrames_;
  float releaseFactor_;  // per frame
  float smoothFactor_;   // per frame

  float held_ = 0;  // the held and released peak
  long holdLeft_ = 0;
  float envelope_ = 0;  // the held peak, smoothed on its falling side
};

}  // namespace audio
