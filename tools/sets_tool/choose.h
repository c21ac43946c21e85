#pragma once
// The six pads from a kit's catalogue: Bass <- kick; Red <- snare; Yellow <- closed hi-hat;
// Orange <- crash, else ride, else another cymbal, else open hat; Blue and Green <- two different
// toms, the higher on Blue (one tom alone goes to Blue). Each pad takes its drum's plainest
// articulation at its hardest hit: the layer with the highest velocity range where the kit file
// gives ranges, else the loudest take by measured level, never by the order of names. One sound
// never goes to two pads while the kit has another candidate.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"

namespace setstool {

// What is measured of a sound where names and the kit file cannot tell: its peak (linear, full
// scale 1), its length, and the pitch it rings at (a tom's fundamental), when one can be found.
struct SoundMeasure {
  double peak = 0;
  double seconds = 0;
  std::optional<double> pitchHz;
};

// Measures each entry asked for; an entry that cannot be read is left out. ChoosePads calls it
// once at most, with every entry it needs (an archive's sounds are streamed out for it).
using SoundMeter =
    std::function<std::map<std::string, SoundMeasure>(const std::set<std::string>& entries)>;

struct PadPick {
  std::string pad;  // "blue", "green", "red", "yellow", "bass", "orange"
  KitSound sound;   // the sound taken
  // What the mapping line says after the pad: the instrument and the layer taken, e.g.
  // "Kick (Tama Superstar 22\"): Kick-4.wav, the hardest of 5 layers".
  std::string told;
};

struct SilentPad {
  std::string pad;
  std::vector<std::string> candidates;  // the best entries left for it, best first (a few at most)
};

struct PadChoice {
  std::vector<PadPick> picks;     // in the order of the kit's pads (kKitPads)
  std::vector<SilentPad> silent;  // pads the kit cannot fill, same order
};

// `skip` are pads given on the command line: not chosen, and their files not excluded.
PadChoice ChoosePads(const Catalogue& kit, const SoundMeter& measure,
                     const std::set<std::string>& skip);

}  // namespace setstool
