// The six pads from a kit's catalogue: the right drum for each, its plainest articulation at its
// hardest hit, two different toms in height order, and what is measured for that.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "choose.h"

namespace {

using setstool::Catalogue;
using setstool::ChoosePads;
using setstool::KitSound;
using setstool::PadChoice;
using setstool::SoundMeasure;
using setstool::SoundMeter;

// With the entry alone this is a file of a plain folder: no instrument, key or velocity range, and
// take 0, so only the name and the measures can speak for it.
KitSound Sound(const std::string& entry, const std::string& instrument = "",
               std::optional<int> key = std::nullopt, std::optional<double> velocityTop = {},
               int take = 0) {
  KitSound s;
  s.entry = entry;
  s.instrument = instrument;
  s.key = key;
  s.velocityTop = velocityTop;
  s.take = take;
  return s;
}

// Keeps the entries in the order given, so a test can list them in an order that would mislead a
// chooser relying on it.
Catalogue Plain(const std::vector<std::string>& entries) {
  Catalogue kit;
  kit.format = "folder of sounds";
  for (const auto& e : entries) kit.sounds.push_back(Sound(e));
  return kit;
}

// Turns a peak in decibels into a linear level, where 0 dB is 1.0: -6 gives about 0.5 and -20
// gives 0.1, the level of an entry without a measure of its own.
double FromDb(double db) { return std::pow(10.0, db / 20.0); }

// A meter over a table of measures (entries not in it measure as a short, quiet sound; entries
// named in `unreadable` cannot be read), which remembers what it was asked.
struct Meter {
  // A measure is written as linear peak, length in seconds, and pitch in Hz or nothing.
  std::map<std::string, SoundMeasure> table;
  std::set<std::string> unreadable;
  int calls = 0;
  std::set<std::string> asked;

  // The function returned holds a pointer to this Meter, so the Meter has to outlive it and must
  // not be moved meanwhile. Both records build up over calls, which is why a test that compares
  // two runs uses two meters.
  SoundMeter Fn() {
    return [this](const std::set<std::string>& entries) {
      ++calls;
      asked.insert(entries.begin(), entries.end());
      std::map<std::string, SoundMeasure> out;
      for (const auto& e : entries) {
        // An unreadable entry is left out of the answer instead of getting a zero measure, but it
        // has already been noted in `asked`.
        if (unreadable.count(e)) continue;
        const auto it = table.find(e);
        out[e] = it != table.end() ? it->second : SoundMeasure{0.1, 0.5, std::nullopt};
      }
      return out;
    };
  }
};

// pad -> entry taken ("" for a silent pad).
std::map<std::string, std::string> Pads(const PadChoice& c) {
  // A pad in neither list gets no key at all, which tells a pad given by the caller from a silent
  // one. Silent pads are written second, so a pad found in both lists would show as "".
  std::map<std::string, std::string> pads;
  for (const auto& p : c.picks) pads[p.pad] = p.sound.entry;
  for (const auto& s : c.silent) pads[s.pad] = "";
  return pads;
}

// The pointer leads into c.picks, so it holds only while that PadChoice lives unchanged. Null
// means that the pad got no sound; tests where that could happen assert on it before reading
// through it.
const setstool::PadPick* Pick(const PadChoice& c, const std::string& pad) {
  for (const auto& p : c.picks) {
    if (p.pad == pad) return &p;
  }
  return nullptr;
}

// Works as Pick does, over the silent pads. Null here means that the pad was either filled or
// given by the caller.
const setstool::SilentPad* Silent(const PadChoice& c, const std::string& pad) {
  for (const auto& s : c.silent) {
    if (s.pad == pad) return &s;
  }
  return nullptr;
}

// The order is read from c.picks itself, because the map from Pads sorts by name and would hide
// it. The open hat, the ride and the clap are left over: yellow has the closed hat and orange
// prefers the crash.
TEST(ChoosePads, AWholeKitInThePadsOrder) {
  Meter meter;
  const auto kit = Plain({"Kick.wav", "Snare.wav", "HiHat Closed.wav", "HiHat Open.wav",
                          "Crash.wav", "Ride.wav", "Tom Hi.wav", "Tom Floor.wav", "Clap.wav"});
  const PadChoice c = ChoosePads(kit, meter.Fn(), {});
  std::vector<std::string> order;
  for (const auto& p : c.picks) order.push_back(p.pad);
  EXPECT_EQ(order, (std::vector<std::string>{"blue", "green", "red", "yellow", "bass", "orange"}));
  EXPECT_TRUE(c.silent.empty());
  EXPECT_EQ(Pads(c), (std::map<std::string, std::string>{{"bass", "Kick.wav"},
                                                         {"red", "Snare.wav"},
                                                         {"yellow", "HiHat Closed.wav"},
                                                         {"orange", "Crash.wav"},
                                                         {"blue", "Tom Hi.wav"},
                                                         {"green", "Tom Floor.wav"}}));
  // Without an instrument, and with one sound to choose from, the text is the bare entry; an
  // instrument's name would go in front of it with a colon.
  EXPECT_EQ(Pick(c, "bass")->told, "Kick.wav");
  EXPECT_EQ(meter.calls, 1);
}

// A Hydrogen kit speaks through its instruments: note names before them, a file named after
// another drum inside one, percussion beside the drums.
TEST(ChoosePads, AHydrogenKitByItsInstruments) {
  Meter meter;
  Catalogue kit;
  kit.format = "Hydrogen kit";
  kit.sounds = {Sound("tom-0105.wav", "c3 - Kick", 36, 1.0),
                Sound("sn1.wav", "d3 - snare 1", 38, 1.0),
                Sound("ss.wav", "c#3 - side stick", 37, 1.0),
                Sound("hhc.wav", "f#3 - hi-hat closed", 42, 1.0),
                Sound("hhp.wav", "g#3 - hi-hat pedal", 44, 1.0),
                Sound("hho.wav", "a#3 - hi-hat open", 46, 1.0),
                Sound("t1.wav", "d4 - tom 1", 50, 1.0),
                Sound("t2.wav", "b3 - tom 2", 47, 1.0),
                Sound("t3.wav", "g3 - tom 3", 43, 1.0),
                Sound("ride.wav", "d#4 - ride 1", 51, 1.0),
                Sound("bell.wav", "f4 - ride bell", 53, 1.0),
                Sound("crash.wav", "c#4 - crash 1", 49, 1.0),
                Sound("cb.wav", "g#4 - cowbell", 56, 1.0)};
  const PadChoice c = ChoosePads(kit, meter.Fn(), {});
  // The kick's file is called tom-0105.wav and must still not count as a tom, since the instrument
  // names the drum. Of the real toms, at keys 50, 47 and 43, the highest goes to blue and the
  // lowest to green, and t2.wav is left out.
  EXPECT_EQ(Pads(c), (std::map<std::string, std::string>{{"bass", "tom-0105.wav"},
                                                         {"red", "sn1.wav"},
                                                         {"yellow", "hhc.wav"},
                                                         {"orange", "crash.wav"},
                                                         {"blue", "t1.wav"},
                                                         {"green", "t3.wav"}}));
  EXPECT_EQ(Pick(c, "bass")->told, "c3 - Kick: tom-0105.wav");
}

// Layers by the kit file's velocity ranges, never by the order of names; takes of one layer, and
// takes without ranges, by measured level.
TEST(ChoosePads, TheHardestLayerAndTheLoudestTake) {
  Meter meter;
  Catalogue kit;
  kit.format = "Hydrogen kit";
  const std::string kick = "Kick (Tama Superstar 22\")";
  // Each file's velocity range ends at (i + 1) / 5, so Kick-0 stops at 0.2 and Kick-4 at 1.0. Five
  // different tops make the five layers named in the text expected below.
  for (int i = 4; i >= 0; --i) {  // listed hardest first: the order must not matter
    kit.sounds.push_back(Sound("Kick-" + std::to_string(i) + ".wav", kick, {}, (i + 1) / 5.0));
  }
  // Two round-robin takes of the hardest snare layer: the first, however loud the others.
  kit.sounds.push_back(Sound("sn_soft_1.wav", "Snare", {}, 0.5, 0));
  kit.sounds.push_back(Sound("sn_soft_2.wav", "Snare", {}, 0.5, 1));
  kit.sounds.push_back(Sound("sn_hard_1.wav", "Snare", {}, 1.0, 0));
  kit.sounds.push_back(Sound("sn_hard_2.wav", "Snare", {}, 1.0, 1));
  // The first hard take is 4 dB quieter than the second and must win all the same: between
  // numbered takes of one velocity layer the number decides, not the level.
  meter.table["sn_hard_1.wav"] = {FromDb(-6), 0.4, {}};
  meter.table["sn_hard_2.wav"] = {FromDb(-2), 0.4, {}};
  meter.table["sn_soft_1.wav"] = {FromDb(-1), 0.4, {}};  // never asked: not the hardest layer
  // Takes of a plain kit's drums: the loudest, not the first in sort order.
  for (int i = 1; i <= 8; ++i) {
    const std::string bd = "Hats/hh_0" + std::to_string(i) + ".wav";
    kit.sounds.push_back(Sound(bd));
    // Levels climb from -19 dB for hh_01 to -12 dB for hh_08, with hh_05 alone at -1 dB. The
    // winner is therefore neither the first nor the last by name.
    meter.table[bd] = {FromDb(i == 5 ? -1.0 : -20.0 + i), 0.3, {}};
  }
  const PadChoice c = ChoosePads(kit, meter.Fn(), {});
  ASSERT_TRUE(Pick(c, "bass"));
  EXPECT_EQ(Pick(c, "bass")->sound.entry, "Kick-4.wav");
  EXPECT_EQ(Pick(c, "bass")->told, kick + ": Kick-4.wav, the hardest of 5 layers");
  ASSERT_TRUE(Pick(c, "red"));
  EXPECT_EQ(Pick(c, "red")->sound.entry, "sn_hard_1.wav");
  EXPECT_EQ(Pick(c, "red")->told,
            "Snare: sn_hard_1.wav, the hardest of 2 layers, the first of 2 round-robin takes");
  ASSERT_TRUE(Pick(c, "yellow"));
  EXPECT_EQ(Pick(c, "yellow")->sound.entry, "Hats/hh_05.wav");
  EXPECT_EQ(Pick(c, "yellow")->told, "Hats/hh_05.wav, the loudest of 8 takes");
  EXPECT_EQ(meter.calls, 1);
  EXPECT_EQ(meter.asked.count("sn_soft_1.wav"), 0u);
  EXPECT_EQ(meter.asked.count("Kick-0.wav"), 0u);
  EXPECT_EQ(meter.asked.count("Kick-4.wav"), 1u);  // its length
}

// Round-robin takes of one layer: the first take, whatever the kit's order.
TEST(ChoosePads, EqualTakesByTheirPlace) {
  Meter meter;
  Catalogue kit;
  kit.sounds = {Sound("k_rr3.wav", "Kick", {}, 1.0, 2), Sound("k_rr1.wav", "Kick", {}, 1.0, 0),
                Sound("k_rr2.wav", "Kick", {}, 1.0, 1), Sound("k_soft.wav", "Kick", {}, 0.5, 0)};
  // All four sounds measure alike, so neither level nor length can settle the choice. That leaves
  // the take number, which counts from 0: k_rr1.wav wins although it is listed second.
  for (const auto& s : kit.sounds) meter.table[s.entry] = {0.5, 0.3, {}};
  const PadChoice c = ChoosePads(kit, meter.Fn(), {});
  ASSERT_TRUE(Pick(c, "bass"));
  EXPECT_EQ(Pick(c, "bass")->sound.entry, "k_rr1.wav");
  // Takes are counted within the chosen layer. The three sounds at 1.0 are the three takes, while
  // k_soft.wav at 0.5 adds to the count of layers only.
  EXPECT_EQ(Pick(c, "bass")->told,
            "Kick: k_rr1.wav, the hardest of 2 layers, the first of 3 round-robin takes");
}

// Without velocity ranges, files of one drum count as takes of each other and the highest peak
// wins, whether numbers or words such as "Hard" tell them apart. In some rows the loudest is the
// last by number, in others it lies in the middle, as BD_05 does between BD_01 and BD_08.
TEST(ChoosePads, LayeredTakesInAPlainFolder) {
  struct Case {
    std::vector<std::pair<const char*, double>> takes;  // entry, peak in dBFS
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{{"Kick-0.wav", -30}, {"Kick-1.wav", -20}, {"Kick-2.wav", -12}, {"Kick-3.wav", -6},
        {"Kick-4.wav", -1}},
       "Kick-4.wav"},
      {{{"Kicks/BD_01.wav", -24}, {"Kicks/BD_05.wav", -0.5}, {"Kicks/BD_08.wav", -3}},
       "Kicks/BD_05.wav"},
      {{{"sd_01.wav", -29}, {"sd_04.wav", -9}, {"sd_08.wav", -1.6}}, "sd_08.wav"},
      {{{"Snare Hard.wav", -4}, {"Snare Hardest.wav", -0.3}, {"Snare Soft.wav", -18}},
       "Snare Hardest.wav"},
  };
  for (const Case& k : cases) {
    Meter meter;
    std::vector<std::string> entries;
    for (const auto& [entry, db] : k.takes) {
      entries.push_back(entry);
      meter.table[entry] = {FromDb(db), 0.5, {}};
    }
    const PadChoice c = ChoosePads(Plain(entries), meter.Fn(), {});
    // Each row holds a single drum, so there must be exactly one pick, and the checks below can
    // read it by index without naming its pad.
    ASSERT_EQ(c.picks.size(), 1u) << k.expected;
    EXPECT_EQ(c.picks[0].sound.entry, k.expected);
    EXPECT_EQ(c.picks[0].told, std::string(k.expected) + ", the loudest of " +
                                   std::to_string(k.takes.size()) + " takes");
  }
}

// Blue is the higher tom, Green the lower; by words, by place numbers, by keys, by pitch.
TEST(ChoosePads, TomsInHeightOrder) {
  // An empty `green` states that the pad stays silent, as Pads writes "" for it. The last three
  // rows rely on this: a second take, a rim or the same file at another key must not pass for a
  // second tom.
  struct Case {
    const char* why;
    std::vector<KitSound> sounds;
    std::map<std::string, double> pitch;
    const char* blue;
    const char* green;
  };
  // Some rows set one clue against another. In "rack over floor" the numbers alone would put Floor
  // Tom 1 on top, but the words win; in "keys" the file numbers say t1, t2, t3 while keys 41, 48
  // and 45 make t2 the highest and t1 the lowest.
  const std::vector<Case> cases = {
      {"words", {Sound("Tom Floor.wav"), Sound("Tom Mid.wav"), Sound("Tom Hi.wav")}, {},
       "Tom Hi.wav", "Tom Floor.wav"},
      {"places", {Sound("Tom 3.wav"), Sound("Tom 1.wav"), Sound("Tom 2.wav")}, {}, "Tom 1.wav",
       "Tom 3.wav"},
      {"rack over floor", {Sound("Floor Tom 1.wav"), Sound("Rack Tom 2.wav")}, {},
       "Rack Tom 2.wav", "Floor Tom 1.wav"},
      {"takes of two toms",
       {Sound("TomLow-0.wav"), Sound("TomLow-1.wav"), Sound("TomHigh-0.wav"),
        Sound("TomHigh-1.wav")},
       {},
       "TomHigh-0.wav",
       "TomLow-0.wav"},
      {"keys", {Sound("t1.wav", "", 41), Sound("t2.wav", "", 48), Sound("t3.wav", "", 45)}, {},
       "t2.wav", "t1.wav"},
      {"Hydrogen instruments",
       {Sound("a.wav", "Tom 2"), Sound("b.wav", "Floor Tom"), Sound("c.wav", "Tom 1")}, {},
       "c.wav", "b.wav"},
      {"pitch",
       {Sound("Toms/tom_a.wav"), Sound("Toms/tom_b.wav"), Sound("Toms/tom_c.wav")},
       {{"Toms/tom_a.wav", 120}, {"Toms/tom_b.wav", 240}, {"Toms/tom_c.wav", 180}},
       "Toms/tom_b.wav",
       "Toms/tom_a.wav"},
      {"one tom", {Sound("PearlTom1-Hard.wav"), Sound("PearlTom1-Hardest.wav")}, {},
       "PearlTom1-Hardest.wav", ""},
      {"a tom's rim is not a second tom", {Sound("Tom 1.wav"), Sound("Tom 1 Rim.wav")}, {},
       "Tom 1.wav", ""},
      {"the same sample at two keys", {Sound("tom.wav", "", 48), Sound("tom.wav", "", 50)}, {},
       "tom.wav", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    Meter meter;
    // These measures are set for each row alike. A row without such entries is not affected, since
    // the meter looks its table up by name.
    meter.table["PearlTom1-Hard.wav"] = {FromDb(-6), 0.8, {}};
    meter.table["PearlTom1-Hardest.wav"] = {FromDb(-1), 0.8, {}};
    // The "-0" takes stand at about 0.89 against the meter's usual 0.1 for the "-1" takes, so each
    // of the two toms has one clear loudest take.
    meter.table["TomHigh-0.wav"] = meter.table["TomLow-0.wav"] = {FromDb(-1), 0.8, {}};
    // Level and length are the same for each entry with a pitch, which leaves the pitch as the
    // only measure that differs.
    for (const auto& [entry, hz] : k.pitch) meter.table[entry] = {0.5, 0.8, hz};
    Catalogue kit;
    kit.sounds = k.sounds;
    const auto pads = Pads(ChoosePads(kit, meter.Fn(), {}));
    EXPECT_EQ(pads.at("blue"), k.blue);
    EXPECT_EQ(pads.at("green"), k.green);
  }
}

// Each row compares all six pads, so a drum on the wrong pad fails just as a missing one does. The
// open hat is the movable piece: it fills orange when there is no cymbal, and yellow when there is
// no closed or pedal hat and a cymbal has orange.
TEST(ChoosePads, PartialKits) {
  struct Case {
    const char* why;
    std::vector<std::string> entries;
    std::map<std::string, std::string> pads;
  };
  const std::vector<Case> cases = {
      {"no cymbals: the open hat on orange",
       {"Kick.wav", "Snare.wav", "HH Closed.wav", "HH Open.wav", "Tom 1.wav", "Tom 2.wav"},
       {{"bass", "Kick.wav"}, {"red", "Snare.wav"}, {"yellow", "HH Closed.wav"},
        {"orange", "HH Open.wav"}, {"blue", "Tom 1.wav"}, {"green", "Tom 2.wav"}}},
      {"no toms",
       {"Kick.wav", "Snare.wav", "HH Closed.wav", "Crash.wav"},
       {{"bass", "Kick.wav"}, {"red", "Snare.wav"}, {"yellow", "HH Closed.wav"},
        {"orange", "Crash.wav"}, {"blue", ""}, {"green", ""}}},
      {"an open hat alone goes to yellow when a cymbal takes orange",
       {"Kick.wav", "OH.wav", "Ride.wav"},
       {{"bass", "Kick.wav"}, {"red", ""}, {"yellow", "OH.wav"}, {"orange", "Ride.wav"},
        {"blue", ""}, {"green", ""}}},
      {"a pedal hat before an open one, a choke last",
       {"HH Open.wav", "HH Pedal.wav", "HH Choke.wav"},
       {{"bass", ""}, {"red", ""}, {"yellow", "HH Pedal.wav"}, {"orange", "HH Open.wav"},
        {"blue", ""}, {"green", ""}}},
      {"a ride without a crash, the china left",
       {"China.wav", "Ride Bell.wav", "Ride.wav"},
       {{"bass", ""}, {"red", ""}, {"yellow", ""}, {"orange", "Ride.wav"}, {"blue", ""},
        {"green", ""}}},
      {"nothing a pad plays", {"Clap.wav", "Cowbell.wav"},
       {{"bass", ""}, {"red", ""}, {"yellow", ""}, {"orange", ""}, {"blue", ""},
        {"green", ""}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    // The table stays empty, so each sound measures the same and the names alone decide.
    Meter meter;
    EXPECT_EQ(Pads(ChoosePads(Plain(k.entries), meter.Fn(), {})), k.pads);
  }
}

// What a drummer means by each drum, before what is taken only when nothing plainer is there.
TEST(ChoosePads, ThePlainestArticulation) {
  struct Case {
    std::vector<std::string> entries;
    const char* pad;
    const char* expected;
  };
  // A row checks only the pad it names. For orange the kind of cymbal counts before the way it is
  // struck: a choked crash beats a plain ride, and a ride's bell beats a splash. Loops, fills and
  // grooves come last, behind even a ghost note.
  const std::vector<Case> cases = {
      {{"Snare Ghost.wav", "Snare Roll.wav", "Snare Rim.wav", "Snare.wav"}, "red", "Snare.wav"},
      {{"Snare Ghost.wav", "Snare Rimshot.wav", "Side Stick.wav"}, "red", "Snare Rimshot.wav"},
      {{"Side Stick.wav", "Snare Brush.wav"}, "red", "Side Stick.wav"},
      {{"HH Choke.wav", "HH Open.wav", "HH Closed.wav", "HH Pedal.wav"}, "yellow",
       "HH Closed.wav"},
      {{"Ride Bell.wav", "Ride.wav", "Crash.wav"}, "orange", "Crash.wav"},
      {{"Ride Bell.wav", "Crash Choke.wav", "Ride.wav"}, "orange", "Crash Choke.wav"},
      {{"Ride Bell.wav", "Splash.wav"}, "orange", "Ride Bell.wav"},
      {{"Kick Loop 120bpm.wav", "Kick.wav"}, "bass", "Kick.wav"},
      {{"Snare Fill.wav", "Snare Groove.wav", "Snare Ghost.wav"}, "red", "Snare Ghost.wav"},
  };
  for (const Case& k : cases) {
    Meter meter;
    const auto pads = Pads(ChoosePads(Plain(k.entries), meter.Fn(), {}));
    EXPECT_EQ(pads.at(k.pad), k.expected) << k.expected;
  }
}

// A sound longer than 4 s loses to any shorter one (a crash may ring longer).
TEST(ChoosePads, LongSoundsLose) {
  Meter meter;
  // The long sound is the louder one in both pairs, so length has to be weighed before level: Kick
  // B wins at 0.6 s although it is about 6 dB quieter than Kick A at 7 s.
  meter.table["Kick A.wav"] = {FromDb(-0.1), 7.0, {}};
  meter.table["Kick B.wav"] = {FromDb(-6), 0.6, {}};
  meter.table["Snares/sd_01.wav"] = {FromDb(-0.1), 9.0, {}};
  meter.table["Snares/sd_02.wav"] = {FromDb(-8), 0.5, {}};
  // At 6.5 s the crash is past the 4 s that count against the kick and the snare, yet it must
  // still beat the ride, which has no entry here and so measures 0.5 s.
  meter.table["Crash.wav"] = {FromDb(-1), 6.5, {}};
  const auto kit = Plain({"Kick A.wav", "Kick B.wav", "Snares/sd_01.wav", "Snares/sd_02.wav",
                          "Crash.wav", "Ride.wav"});
  const auto pads = Pads(ChoosePads(kit, meter.Fn(), {}));
  EXPECT_EQ(pads.at("bass"), "Kick B.wav");
  EXPECT_EQ(pads.at("red"), "Snares/sd_02.wav");
  EXPECT_EQ(pads.at("orange"), "Crash.wav");
}

// Measured once, with every entry that can decide a pad and nothing else.
TEST(ChoosePads, MeasuresOnlyWhatDecides) {
  Meter meter;
  Catalogue kit;
  kit.format = "Hydrogen kit";
  for (int i = 0; i < 3; ++i) {
    // The ranges end at 1/3, 2/3 and 1, so the files numbered 2 are the hardest layer of each
    // instrument.
    const auto v = (i + 1) / 3.0;
    kit.sounds.push_back(Sound("k" + std::to_string(i) + ".wav", "Kick", {}, v));
    kit.sounds.push_back(Sound("s" + std::to_string(i) + ".wav", "Snare", {}, v));
    kit.sounds.push_back(Sound("g" + std::to_string(i) + ".wav", "Snare Ghost", {}, v));
    kit.sounds.push_back(Sound("t" + std::to_string(i) + ".wav", "Tom", {}, v));
    kit.sounds.push_back(Sound("u" + std::to_string(i) + ".wav", "Tom", {}, v));
    kit.sounds.push_back(Sound("c" + std::to_string(i) + ".wav", "Cowbell", {}, v));
  }
  // Toms without a height: their pitch decides, so every tom in play is measured.
  kit.sounds.push_back(Sound("lt.wav", "Low Tom", {}, 1.0));
  // The choice itself is dropped: this test looks only at what the meter was asked.
  ChoosePads(kit, meter.Fn(), {});
  EXPECT_EQ(meter.calls, 1);
  // Velocity rules out the files numbered 0 and 1 before anything is measured. The ghost notes
  // drop out because a plain snare is there, and the cowbell because no pad plays it. Both t2.wav
  // and u2.wav stay in, as they share the instrument's top layer.
  EXPECT_EQ(meter.asked, (std::set<std::string>{"k2.wav", "s2.wav", "t2.wav", "u2.wav", "lt.wav"}));

  // With pads given on the command line, nothing of theirs.
  Meter given;
  // With the kick and both toms given, the snare is the only drum left that an open pad can use.
  // Yellow and orange are open too, but this kit has nothing for them.
  ChoosePads(kit, given.Fn(), {"bass", "blue", "green"});
  EXPECT_EQ(given.asked, (std::set<std::string>{"s2.wav"}));
}

TEST(ChoosePads, OneSoundNeverOnTwoPads) {
  // One sample at the closed and the open hat's keys, and no cymbal: it stays on yellow.
  Catalogue kit;
  // Keys 42 and 46 make the one file both a closed and an open hat. Orange would normally fall
  // back on the open hat here, so the chooser has to compare entries, not just catalogue lines.
  kit.sounds = {Sound("hh.wav", "", 42), Sound("hh.wav", "", 46), Sound("Perc/Clap.wav")};
  Meter meter;
  const PadChoice c = ChoosePads(kit, meter.Fn(), {});
  EXPECT_EQ(Pads(c).at("yellow"), "hh.wav");
  EXPECT_EQ(Pads(c).at("orange"), "");
  ASSERT_TRUE(Silent(c, "orange"));
  // hh.wav is not offered for orange, as yellow already uses it; only the unused clap is named.
  EXPECT_EQ(Silent(c, "orange")->candidates, (std::vector<std::string>{"Perc/Clap.wav"}));
}

// A pad given on the command line is neither chosen nor reported silent; Green, without Blue,
// still takes the lowest tom.
TEST(ChoosePads, GivenPadsAreLeftAlone) {
  Meter meter;
  const auto kit = Plain({"Kick.wav", "Snare.wav", "Tom 1.wav", "Tom 2.wav", "Tom 3.wav"});
  const PadChoice c = ChoosePads(kit, meter.Fn(), {"red", "blue"});
  // Four keys are expected, not six: red and blue are absent, whereas yellow and orange are there
  // with "". Snare.wav stays unused although the kit has it, because its pad was given.
  EXPECT_EQ(Pads(c), (std::map<std::string, std::string>{{"bass", "Kick.wav"},
                                                         {"green", "Tom 3.wav"},
                                                         {"yellow", ""},
                                                         {"orange", ""}}));
}

// A silent pad names what the kit has left that comes nearest.
TEST(ChoosePads, SilentPadsNameTheNearestSounds) {
  Meter meter;
  const auto kit = Plain({"Kick.wav", "Snare.wav", "Snare Rim.wav", "Tom 1.wav", "Tom 1 Rim.wav",
                          "Conga.wav", "HH Closed.wav"});
  const PadChoice c = ChoosePads(kit, meter.Fn(), {});
  // Green is silent because the kit has one tom only: Tom 1 goes to blue, and its rim does not
  // count as another.
  ASSERT_TRUE(Silent(c, "green"));
  // The order matters: the tom's own rim comes first, then the conga, then the snare's rim. Sounds
  // already on a pad, such as Tom 1.wav and Snare.wav, are not named.
  EXPECT_EQ(Silent(c, "green")->candidates,
            (std::vector<std::string>{"Tom 1 Rim.wav", "Conga.wav", "Snare Rim.wav"}));
  ASSERT_TRUE(Silent(c, "orange"));
  // One leftover may be named for several pads: the conga stands here as well as under green,
  // while the two rims are not offered in place of a cymbal.
  EXPECT_EQ(Silent(c, "orange")->candidates, (std::vector<std::string>{"Conga.wav"}));
}

// A sound that cannot be read loses to one that can.
TEST(ChoosePads, UnreadableSoundsLose) {
  Meter meter;
  meter.unreadable = {"Kick 1.wav"};
  // Kick 2 comes second by name and peaks at only -12 dB, about 0.25, so it has nothing in its
  // favour but that it can be read.
  meter.table["Kick 2.wav"] = {FromDb(-12), 0.4, {}};
  const auto pads = Pads(ChoosePads(Plain({"Kick 1.wav", "Kick 2.wav"}), meter.Fn(), {}));
  EXPECT_EQ(pads.at("bass"), "Kick 2.wav");
}

}  // namespace
