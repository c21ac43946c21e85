#pragma once
// Measuring a sound file of any format libsndfile reads, for the choice of the pads: its peak,
// its length and the pitch it rings at.
#include <optional>
#include <string>

#include "choose.h"

namespace setstool {

// Nothing when the file cannot be read as sound.
std::optional<SoundMeasure> MeasureSound(const std::string& path);

}  // namespace setstool
