#pragma once
// The six pads from a kit's catalogue: Bass <- kick; Red <- snare; Yellow <- closed hi-hat;
// Orange <- crash, else ride, else another cymbal, else open hat; Blue and Green <- two different
// toms, the higher on Blue (one tom alone goes to Blue). Each pad takes its drum's plainest
// articulation at its hardest hit: the layer with the highest velocity range where the kit file
// gives ranges, else the loudest take by measured level, never by the order of names. One sound
// never goes to two pads while the kit has another candidate.
//
// The pads claim in turn, each the best of what is left: Bass, Red, the toms, Yellow (a closed
// or pedal hat), Orange, and Yellow again (an open hat, if Orange did not take it). A drum's
// takes and layers (a group, see Classification) go to one pad at most, and so does a sound's
// entry; a pad with nothing left is silent rather than repeat another pad.
//
// A pad takes, of its drums' groups, the one whose best sound ranks first: readable; neither a
// loop nor longer than 4 s (20 s for cymbals and open hats, which ring); the pad's drum in its
// order (Orange: crash, ride, another cymbal, open hat); the plainest articulation; the first in
// the kit. Within the group: readable, short, plainest, the highest velocity range, the loudest
// measured peak, the first take, the first in the kit.
//
// Toms: the plainest groups, with the next plainest added until there are two toms (a group of
// the same height and a less plain articulation, "Tom 1 Rim" beside "Tom 1", is no second tom);
// of those Blue takes the highest and Green the lowest (hi, mid, floor: hi and floor). Higher is
// by the heights words and keys give, else by measured pitch, else by the kit's order.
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
// once at most, with every entry it needs (an archive's sounds are streamed out for it): of the
// groups a pad may take (each pad's best by names alone, the toms in play), every take where the
// kit file gives no velocity ranges, else the hardest layer's takes (for their level, their
// length and a tom's pitch). Nothing of pads given on the command line.
using SoundMeter =
    std::function<std::map<std::string, SoundMeasure>(const std::set<std::string>& entries)>;

struct PadPick {
  std::string pad;  // "blue", "green", "red", "yellow", "bass", "orange"
  KitSound sound;   // the sound taken
  // What the mapping line says after the pad: the instrument and the layer taken, e.g.
  // "Kick (Tama Superstar 22\"): Kick-4.wav, the hardest of 5 layers" (", the loudest of 2
  // takes" after it where the layer has round-robin takes); for a kit without a kit file
  // "Kicks/BD_05.wav, the loudest of 8 takes"; the entry alone for a drum of one sound.
  std::string told;
};

struct SilentPad {
  std::string pad;
  // The best entries left for it, best first, three at most, one a group: its own drums' (a
  // second tom's rim), then its neighbours' (percussion, a snare for a tom pad; other cymbals for
  // Yellow, hats for Orange).
  std::vector<std::string> candidates;
};

struct PadChoice {
  std::vector<PadPick> picks;     // in the order of the kit's pads (kKitPads)
  std::vector<SilentPad> silent;  // pads the kit cannot fill, same order
};

// `skip` are pads given on the command line: not chosen, and their files not excluded.
PadChoice ChoosePads(const Catalogue& kit, const SoundMeter& measure,
                     const std::set<std::string>& skip);

}  // namespace setstool
