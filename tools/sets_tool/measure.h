#pragma once
// Measuring a sound file of any format libsndfile reads, for the choice of the pads: its peak,
// its length and the pitch it rings at. One pass in blocks, so a file of any length takes little
// memory: the peak over every sample of every channel, the length from the frames read, and the
// pitch from the mono mixture's ring, 100 ms of it from 20 ms after its loudest moment, as the
// period at which it is most like itself (normalised autocorrelation, 40 to 1000 Hz). A sound
// that is not clearly periodic there (noise, a snare, a hat) or too short has no pitch.
#include <optional>
#include <string>

#include "choose.h"

namespace setstool {

// Nothing when the file cannot be read as sound.
std::optional<SoundMeasure> MeasureSound(const std::string& path);

}  // namespace setstool
