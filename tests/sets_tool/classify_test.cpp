// What the import makes of a kit's sound from its names and keys: the drum, how plainly it is
// played, a tom's height and the group its takes and layers share.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "classify.h"

namespace {

using setstool::Classify;
using setstool::Drum;
using setstool::KitSound;

// Fills only the three fields given here and leaves the rest of KitSound at its defaults. An empty
// instrument stands for a sound without one, as an SFZ region is in the table below, and that
// changes what is expected: "Snare.wav" with key 36 must come out as a kick, while the instrument
// "Snare" with the same key must stay a snare.
KitSound Sound(const std::string& entry, const std::string& instrument = "",
               std::optional<int> key = std::nullopt) {
  KitSound s;
  s.entry = entry;
  s.instrument = instrument;
  s.key = key;
  return s;
}

// One row of the table: the three inputs Sound() takes, then the three results expected of
// Classify(). The fields are filled by position, so their order must match the rows, and a `{}` in
// the third place is an absent key, not key 0.
struct Case {
  const char* entry;
  const char* instrument;
  std::optional<int> key;
  Drum drum;
  // Compared with `articulation == 0`, so true demands exactly zero and false accepts any other
  // value. Rows for sounds that are no drum also say true: kOther is expected to carry
  // articulation 0.
  bool plain;  // the hit a drummer means by the drum, no articulation
  // A row that leaves this out still checks it: the height must then be absent. That is why the
  // snare and cymbal rows fail if a height turns up, and why "Tom-1.wav" spells out nullopt.
  std::optional<int> tomHeight = std::nullopt;
};

// A larger number is a higher tom. The gaps of ten leave room for finer places around each word:
// "Rack Tom 2" is expected at 30 - 2 = 28 and "Floor Tom 1" at 0 - 1 = -1, below a plain floor
// tom. The toms told by key alone sit two off a word's height, as key 45 at 18 and key 47 at 22 on
// either side of kMid.
constexpr int kHigh = 30, kMid = 20, kLow = 10, kFloor = 0;

TEST(Classify, DrumsFromNamesAndKeys) {
  // Rows that differ in one input show which source wins. The instrument "Tom" with key 50 takes
  // the key's height, 32, but "High Tom" with key 41 keeps kHigh, not the key's -2, because the
  // name already gave a place. In the last row the key 38 and the name agree on the snare, yet the
  // name still supplies the articulation, so a key must not wipe out "ghost".
  const std::vector<Case> cases = {
      // Kicks, by every name.
      {"Kick.wav", "", {}, Drum::kKick, true},
      {"BD_01.wav", "", {}, Drum::kKick, true},
      {"KD 3.wav", "", {}, Drum::kKick, true},
      {"kickdrum2.wav", "", {}, Drum::kKick, true},
      {"Bass Drum.flac", "", {}, Drum::kKick, true},
      {"BassDrum_hard.aif", "", {}, Drum::kKick, true},
      {"bass.wav", "", {}, Drum::kKick, true},
      {"Bass Guitar.wav", "", {}, Drum::kOther, true},
      {"Synth Bass.wav", "", {}, Drum::kOther, true},
      {"Kick Loop 120bpm.wav", "", {}, Drum::kKick, false},
      // Snares and how they are played.
      {"Snare.wav", "", {}, Drum::kSnare, true},
      {"SN_hit.wav", "", {}, Drum::kSnare, true},
      {"snr-01.wav", "", {}, Drum::kSnare, true},
      {"sd_01.wav", "", {}, Drum::kSnare, true},
      {"jsnare.wav", "", {}, Drum::kSnare, true},
      {"SnareCenter.wav", "", {}, Drum::kSnare, true},
      {"Snare Ghost.wav", "", {}, Drum::kSnare, false},
      {"Snare Roll 2.wav", "", {}, Drum::kSnare, false},
      {"sd-rim.wav", "", {}, Drum::kSnare, false},
      {"Rimshot.wav", "", {}, Drum::kSnare, false},
      {"Side Stick.wav", "", {}, Drum::kSnare, false},
      {"XStick.wav", "", {}, Drum::kSnare, false},
      {"SnaresOff.wav", "", {}, Drum::kSnare, false},
      {"Snare Brushes.wav", "", {}, Drum::kSnare, false},
      // Hi-hats: closed unless the words say otherwise.
      {"HiHat.wav", "", {}, Drum::kClosedHat, true},
      {"hhclosed.wav", "", {}, Drum::kClosedHat, true},
      {"CH.wav", "", {}, Drum::kClosedHat, true},
      {"Hi Hat Tight.wav", "", {}, Drum::kClosedHat, true},
      {"HiHat open.wav", "", {}, Drum::kOpenHat, true},
      {"HHOpen.wav", "", {}, Drum::kOpenHat, true},
      {"OH 2.wav", "", {}, Drum::kOpenHat, true},
      {"ohh_03.wav", "", {}, Drum::kOpenHat, true},
      {"HH Half Open.wav", "", {}, Drum::kOpenHat, true},
      {"Pedal Hat.wav", "", {}, Drum::kPedalHat, true},
      {"hh_foot.wav", "", {}, Drum::kPedalHat, true},
      {"Hi-Hat Foot Splash.wav", "", {}, Drum::kPedalHat, true},
      {"Hihat Choke.wav", "", {}, Drum::kOpenHat, false},
      {"Hats/open_1.wav", "", {}, Drum::kOpenHat, true},
      {"Hats/01.wav", "", {}, Drum::kClosedHat, true},
      // Cymbals.
      {"Crash 16.wav", "", {}, Drum::kCrash, true},
      {"CR.wav", "", {}, Drum::kCrash, true},
      {"CC_2.wav", "", {}, Drum::kCrash, true},
      {"Ride.wav", "", {}, Drum::kRide, true},
      {"RD.wav", "", {}, Drum::kRide, true},
      {"ride-bell.wav", "", {}, Drum::kRide, false},
      {"RideCup.wav", "", {}, Drum::kRide, false},
      {"China 18.wav", "", {}, Drum::kOtherCymbal, true},
      {"China Crash.wav", "", {}, Drum::kOtherCymbal, true},
      {"Splash.wav", "", {}, Drum::kOtherCymbal, true},
      {"Cymbal.flac", "", {}, Drum::kOtherCymbal, true},
      {"Cymbal Crash 18.wav", "", {}, Drum::kCrash, true},
      {"Snare OH.wav", "", {}, Drum::kSnare, true},
      {"Clap Snare.wav", "", {}, Drum::kSnare, true},
      {"Crash Choke.wav", "", {}, Drum::kCrash, false},
      {"Cymbals/ride_01.wav", "", {}, Drum::kRide, true},
      // Toms and their heights: words, then a place number right after "tom".
      {"Tom1.wav", "", {}, Drum::kTom, true, kHigh},
      {"Tom 2.wav", "", {}, Drum::kTom, true, kMid},
      {"Tom_3.wav", "", {}, Drum::kTom, true, kLow},
      {"TM 1.wav", "", {}, Drum::kTom, true, kHigh},
      {"HT.wav", "", {}, Drum::kTom, true, kHigh},
      {"MT.wav", "", {}, Drum::kTom, true, kMid},
      {"LT.wav", "", {}, Drum::kTom, true, kLow},
      {"FT.wav", "", {}, Drum::kTom, true, kFloor},
      {"hitom.wav", "", {}, Drum::kTom, true, kHigh},
      {"LowTom.wav", "", {}, Drum::kTom, true, kLow},
      {"floor tom.wav", "", {}, Drum::kTom, true, kFloor},
      {"TomHigh-0.wav", "", {}, Drum::kTom, true, kHigh},
      {"PearlTom1-Hardest.wav", "", {}, Drum::kTom, true, kHigh},
      {"Rack Tom 2.wav", "", {}, Drum::kTom, true, kHigh - 2},
      {"Floor Tom 1.wav", "", {}, Drum::kTom, true, kFloor - 1},
      {"Tom 12.wav", "", {}, Drum::kTom, true, 16},
      {"Tom-1.wav", "", {}, Drum::kTom, true, std::nullopt},  // a take: "-" comes before takes
      {"Toms/tom_a.wav", "", {}, Drum::kTom, true, std::nullopt},
      {"Tom Rim.wav", "", {}, Drum::kTom, false, std::nullopt},
      // Words that hold a drum's name but are none.
      {"Custom.wav", "", {}, Drum::kOther, true},
      {"Bottom.wav", "", {}, Drum::kOther, true},
      {"pride.wav", "", {}, Drum::kOther, true},
      {"what.wav", "", {}, Drum::kOther, true},
      {"clap.wav", "", {}, Drum::kOther, true},
      {"Cowbell.wav", "", {}, Drum::kOther, true},
      {"CB.wav", "", {}, Drum::kOther, true},
      // A file's own words outweigh its folders'.
      {"Snares/Kick.wav", "", {}, Drum::kKick, true},
      {"Toms/Conga.wav", "", {}, Drum::kOther, true},
      {"Cymbals/Cowbell.wav", "", {}, Drum::kOther, true},
      {"Kicks/01.wav", "", {}, Drum::kKick, true},
      // Hydrogen instruments: note names before the name, the instrument above the file.
      {"sn1_v3.wav", "d3 - snare 1", {}, Drum::kSnare, true},
      {"hh.wav", "f#3 - hi-hat closed", {}, Drum::kClosedHat, true},
      {"hh.wav", "a#3 - hi-hat open", {}, Drum::kOpenHat, true},
      {"tom-0105.wav", "Kick", {}, Drum::kKick, true},
      {"x.wav", "Tom 2", {}, Drum::kTom, true, kMid},
      {"Kick-4.wav", "Kick (Tama Superstar 22\")", {}, Drum::kKick, true},
      // An instrument's name outweighs its key; the key says what the name leaves open.
      {"a.wav", "Snare", 36, Drum::kSnare, true},
      {"a.wav", "Tom", 50, Drum::kTom, true, 32},
      {"a.wav", "High Tom", 41, Drum::kTom, true, kHigh},
      {"a.wav", "Cymbal", 51, Drum::kRide, true},
      {"a.wav", "Hihat", 46, Drum::kOpenHat, true},
      {"a.wav", "Instrument 3", 38, Drum::kSnare, true},
      // Without an instrument (an SFZ region) the key comes first.
      {"Snare.wav", "", 36, Drum::kKick, true},
      {"s1.wav", "", 35, Drum::kKick, true},
      {"s1.wav", "", 37, Drum::kSnare, false},
      {"s1.wav", "", 38, Drum::kSnare, true},
      {"s1.wav", "", 40, Drum::kSnare, true},
      {"s1.wav", "", 42, Drum::kClosedHat, true},
      {"s1.wav", "", 44, Drum::kPedalHat, true},
      {"s1.wav", "", 46, Drum::kOpenHat, true},
      {"s1.wav", "", 49, Drum::kCrash, true},
      {"s1.wav", "", 57, Drum::kCrash, true},
      {"s1.wav", "", 51, Drum::kRide, true},
      {"s1.wav", "", 59, Drum::kRide, true},
      {"s1.wav", "", 53, Drum::kRide, false},
      {"s1.wav", "", 52, Drum::kOtherCymbal, true},
      {"s1.wav", "", 55, Drum::kOtherCymbal, true},
      {"s1.wav", "", 41, Drum::kTom, true, -2},
      {"s1.wav", "", 43, Drum::kTom, true, 2},
      {"s1.wav", "", 45, Drum::kTom, true, 18},
      {"s1.wav", "", 47, Drum::kTom, true, 22},
      {"s1.wav", "", 48, Drum::kTom, true, 28},
      {"s1.wav", "", 50, Drum::kTom, true, 32},
      {"s1.wav", "", 39, Drum::kOther, true},
      {"Snare.wav", "", 72, Drum::kSnare, true},  // not a drum's key: the name tells
      {"sd_ghost.wav", "", 38, Drum::kSnare, false},
  };
  for (const Case& c : cases) {
    // Every expectation that fails in this pass prints this line, which is the way to find the
    // row, since all rows share the same three checks. "Tom 2.wav" without instrument or key reads
    // "Tom 2.wav |  | key -".
    SCOPED_TRACE(std::string(c.entry) + " | " + c.instrument + " | key " +
                 (c.key ? std::to_string(*c.key) : "-"));
    const auto is = Classify(Sound(c.entry, c.instrument, c.key));
    EXPECT_EQ(is.drum, c.drum);
    // Only zero or not zero is settled here, and the actual value is printed on failure. How the
    // nonzero values rank among themselves is checked by the next test.
    EXPECT_EQ(is.articulation == 0, c.plain) << is.articulation;
    // Compares two optionals, so an absent height equals only an absent one. A floor tom's height
    // of 0 is therefore not the same as no height at all.
    EXPECT_EQ(is.tomHeight, c.tomHeight);
  }
}

// From the hit a drummer means to what is taken only when nothing plainer is there.
TEST(Classify, ArticulationsFromPlainestOn) {
  // Each row is ordered on its own, and nothing is compared between rows, so the numbers may be
  // spaced differently from drum to drum. A new articulation belongs at its place in the row, not
  // at the end. The hi-hat row says "Closed" throughout; in the table above a bare "Hihat
  // Choke.wav" counts as an open hat.
  const std::vector<std::vector<const char*>> orders = {
      {"Snare.wav", "Snare Rimshot.wav", "Snare Ghost.wav", "Snare Roll.wav", "Snare Rim.wav",
       "Snare Side Stick.wav", "Snare Brush.wav", "Snare Off.wav", "Snare Fill.wav"},
      {"Ride.wav", "Ride Edge.wav", "Ride Bell.wav"},
      {"Crash.wav", "Crash Bell.wav", "Crash Choke.wav", "Crash Reverse.wav"},
      {"Hihat Closed.wav", "Hihat Closed Choke.wav", "Hihat Closed Groove 90bpm.wav"},
      {"Kick.wav", "Kick Brush.wav", "Kick Loop.wav"},
  };
  for (const auto& order : orders) {
    // Comparing neighbours is enough, as "less than" carries along the row: the nine snare names
    // need eight comparisons. Starting at 1 keeps `i - 1` inside the row.
    for (std::size_t i = 1; i < order.size(); ++i) {
      // Strictly less, so two articulations that share a number fail as well as two in the wrong
      // order.
      EXPECT_LT(Classify(Sound(order[i - 1])).articulation, Classify(Sound(order[i])).articulation)
          << order[i - 1] << " before " << order[i];
    }
  }
}

// Takes and layers of one drum share a group; different drums, toms of different places and
// different articulations do not.
TEST(Classify, GroupsOfTakesAndLayers) {
  // The names in a pair differ only in what marks a take or a layer: a number, a velocity, a
  // dynamics word, or a folder such as v1 and v2. Such marks must drop out of the group, while the
  // "1" in "PearlTom1-Hard.wav" is the tom's place and the part after the hyphen is the layer.
  const std::vector<std::pair<const char*, const char*>> same = {
      {"Kick-0.wav", "Kick-4.wav"},
      {"BD_01.wav", "BD_08.wav"},
      {"Kicks/BD_01.wav", "Kicks/BD_05.wav"},
      {"sd_01.wav", "sd_08.wav"},
      {"Snare v1.wav", "Snare v5.wav"},
      {"Snare_vel127.wav", "Snare_vel64.wav"},
      {"Tom pp.wav", "Tom ff.wav"},
      {"Snare Soft.wav", "Snare Hardest.wav"},
      {"PearlTom1-Hard.wav", "PearlTom1-Hardest.wav"},
      {"TomHigh-0.wav", "TomHigh-1.wav"},
      {"Snare 1.wav", "Snare 3.wav"},
      {"Kick-10.wav", "Kick-2.wav"},
      {"Kick/v1/kick.wav", "Kick/v2/kick.wav"},
      {"Crash_01_mf.wav", "Crash_02_ff.wav"},
  };
  for (const auto& [a, b] : same) {
    // Only equality is asked for, not what the group's text is, so its wording may change as long
    // as both names of a pair get the same one.
    EXPECT_EQ(Classify(Sound(a)).group, Classify(Sound(b)).group) << a << " and " << b;
  }
  // These are the counterparts that stop the grouping from dropping too much. "Snare 1" and "Snare
  // 3" above are takes of one drum, but "Tom 1" and "Tom 2" are two drums, because a number right
  // after "tom" is a place. Likewise the folders A and B keep two snares apart, where v1 and v2
  // above did not.
  const std::vector<std::pair<const char*, const char*>> different = {
      {"Tom 1.wav", "Tom 2.wav"},
      {"Tom1.wav", "Tom3.wav"},
      {"Tom 10.wav", "Tom 12.wav"},
      {"TomHigh-0.wav", "TomLow-0.wav"},
      {"Kick.wav", "Kick Loop 120bpm.wav"},
      {"Snare.wav", "Snare Ghost.wav"},
      {"A/Snare.wav", "B/Snare.wav"},
      {"Kick.wav", "Snare.wav"},
  };
  for (const auto& [a, b] : different) {
    EXPECT_NE(Classify(Sound(a)).group, Classify(Sound(b)).group) << a << " and " << b;
  }
  // A kit file's instrument is the group, whatever its files are called.
  EXPECT_EQ(Classify(Sound("kick_a.wav", "Kick")).group, "Kick");
  // The file name speaks of a tom, yet the group must be the instrument's exact text. The table
  // above expects the same sound to be a kick, so drum and group both follow the instrument.
  EXPECT_EQ(Classify(Sound("tom-0105.wav", "Kick")).group, "Kick");
}

}  // namespace
