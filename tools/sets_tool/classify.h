#pragma once
// What a sound of a kit is, from every word it carries: its file name, its folders, the kit
// file's instrument name, and the General MIDI key the kit file plays it at. One table of words
// and keys, one place for every rule; names are read without regard to case, split at "_", "-",
// ".", spaces, digits and camel case.
#include <optional>
#include <string>

#include "catalogue.h"

namespace setstool {

enum class Drum {
  kOther,       // nothing a pad plays (percussion, effects, unknown)
  kKick,
  kSnare,
  kClosedHat,
  kPedalHat,    // foot, pedal
  kOpenHat,
  kCrash,
  kRide,
  kOtherCymbal, // china, splash, a bell or cup of its own, a cymbal not named further
  kTom,
};

struct Classification {
  Drum drum = Drum::kOther;
  // How far it is from the hit a drummer means by that drum: 0 for the plain hit (snare centre,
  // closed hat, crash, ride, kick); higher for articulations taken only when nothing plainer is
  // there (ghost, roll, rim click, side stick, brush, snares off; bell, cup; choke; anything named
  // loop, bpm, fill or groove).
  int articulation = 0;
  // A tom's place from high to low where its words or key tell (hi, high, rack, 1 above mid, 2
  // above low, floor, 3): larger is higher. Nothing when they do not tell.
  std::optional<int> tomHeight;
  // What the takes and layers of one drum share: the kit file's instrument, else the name with
  // its take and velocity marks taken out ("Kick-0" .. "Kick-4", "BD_01" .. "BD_08", "Snare v1"
  // .. "Snare v5", "Tom pp" .. "Tom ff" share one group).
  std::string group;
};

Classification Classify(const KitSound& sound);

}  // namespace setstool
