#pragma once
// What a sound of a kit is, from every word it carries: its file name, its folders, the kit
// file's instrument name, and the General MIDI key the kit file plays it at. One table of words
// and keys, one place for every rule; names are read without regard to case, split at "_", "-",
// ".", spaces, digits and camel case ("HiHat" -> hi, hat), with run-together words parted where
// both halves are known words ("hhclosed", "hitom") or one end is a long drum word ("jsnare").
//
// The drum comes from the strongest source that names one: the instrument's name, then the
// file's name, then its folders from the nearest ("Snares/Kick.wav" is a kick). The key comes
// after the file's name where the kit file names an instrument (Hydrogen: the name outweighs
// it), and before every name where it names none (an SFZ region). Within one name the first drum
// word counts, except that china and splash outweigh crash, ride and a plain "cymbal", a drum
// outweighs percussion, and "bass" alone yields to any of them ("synth bass"). Where the words
// name a drum but leave its kind open ("Hihat", "Cymbal", "Tom"), a key of that drum tells it.
// Articulations come from every name; the hardest one counts.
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
  // there: rimshot 1 (and a ride's edge), ghost, bell, cup 2, choke, roll, flam 3, rim 4, rim
  // click and side stick 5, brushes and mallets 6, snares off 7, effects 8, anything named loop,
  // bpm, fill or groove 10. A hat's choke is an open hat at 3.
  int articulation = 0;
  // A tom's place from high to low where its words or key tell: larger is higher. Words: hi,
  // high, rack 30; mid 20; low 10; floor 0. A place number right after the tom's word ("Tom 1",
  // "Tom2", "TM_3"; not after a dash, no leading zero) alone is 40 - 10 n (1 = high, 2 = mid,
  // 3 = low), after a height word it orders toms of that word ("Rack Tom 2" 28, "Floor Tom 1"
  // -1); a number from 10 on is a size in inches ("Tom 12" above "Tom 14"). Keys: 50 high 32,
  // 48 28, 47 22, 45 18, 43 2, 41 -2. Nothing when neither tells.
  std::optional<int> tomHeight;
  // What the takes and layers of one drum share: the kit file's instrument, else the path with
  // its take and velocity marks taken out ("Kick-0" .. "Kick-4", "BD_01" .. "BD_08", "Snare v1"
  // .. "Snare v5", "Tom pp" .. "Tom ff", "Snare Hard" and "Snare Hardest" share one group). Marks
  // are velocity words and dynamics, and numbers that are single digits, have a leading zero,
  // follow a mark ("vel127") or end the name after "-", "_" or a space; a tom's place stays
  // ("Tom 1" and "Tom 2" are two toms, "Tom-1" and "Tom-2" two takes). Without an instrument an
  // SFZ region's key is part of it ("s1.wav" at 41 and at 48 are two drums).
  std::string group;
};

Classification Classify(const KitSound& sound);

}  // namespace setstool
