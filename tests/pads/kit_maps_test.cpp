// The kit maps as tables: which map a controller's ids and buttons at rest choose, and which
// voices the buttons struck in one read play. Built for Linux and for Windows (run under wine),
// whose drivers number an Xbox 360 kit's stick clicks and d-pad differently.
#include "pads/kit_maps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
// The XInput-compatible HID driver: stick clicks 8 and 9, the d-pad a hat.
constexpr int kStickLeft = 8, kStickRight = 9, kDpadUp = kNoButton, kDpadDown = kNoButton;
constexpr int kDpadLeft = kNoButton, kDpadRight = kNoButton, kGuide = kNoButton;
#else
// xpad: guide 8, stick clicks 9 and 10, d-pad left, right, up, down 11 to 14.
constexpr int kStickLeft = 9, kStickRight = 10, kDpadUp = 13, kDpadDown = 14;
constexpr int kDpadLeft = 11, kDpadRight = 12, kGuide = 8;
#endif
// Xbox 360 kits: A green, B red, X blue, Y yellow, LB kick, RB cymbal flag or orange cymbal.
constexpr int kA = 0, kB = 1, kX = 2, kY = 3, kLb = 4, kRb = 5, kBack = 6, kStart = 7;
// PlayStation kits: Square blue, Cross green, Circle red, Triangle yellow, L1 kick, R1 second
// kick; L3 pad flag, R3 cymbal flag; Select 8, Start 9, PS 12.
constexpr int kSquare = 0, kCross = 1, kCircle = 2, kTriangle = 3, kL1 = 4, kR1 = 5, kL3 = 10,
              kR3 = 11, kSelect = 8, kPsStart = 9, kPs = 12;

std::uint32_t Buttons(std::initializer_list<int> buttons) {
  std::uint32_t mask = 0;
  for (const int b : buttons) {
    if (b != kNoButton) mask |= std::uint32_t{1} << b;
  }
  return mask;
}

std::vector<VoiceId> Voices(const KitVoices& v) {
  return std::vector<VoiceId>(v.voices.begin(), v.voices.begin() + v.count);
}

struct Ids {
  std::uint16_t vendor, product;
  std::uint32_t heldAtRest;
};

// The kit families: a controller of each (the map ChooseKitMap gives it is the family's), and the
// buttons of its kits that never play by themselves (flags, stick clicks, the d-pad, Start,
// Select and the console button).
struct Family {
  const char* name;
  Ids controller;
  std::uint32_t neverAlone;
};
const std::uint32_t kPsNeverAlone = Buttons({kSelect, kPsStart, kL3, kR3, kPs});
const std::uint32_t kXboxOthers =
    Buttons({kBack, kStart, kGuide, kDpadLeft, kDpadRight, kDpadUp, kDpadDown});
const Family kPs3Style{"Guitar Hero drums (PS3), and every controller not known",
                       {0x12ba, 0x0120, 0}, 0};
const Family kRockBandPs{"Rock Band drums (PS3, Wii)", {0x12ba, 0x0210, 0}, kPsNeverAlone};
const Family kRockBandPs4{"Rock Band 4 drums (PS4)", {0x0738, 0x8262, 0}, kPsNeverAlone};
const Family kRockBand360{"Rock Band drums (Xbox 360)", {0x1bad, 0x0003, 0},
                          kXboxOthers | Buttons({kRb, kStickRight})};
const Family kGuitarHero360{"Guitar Hero drums (Xbox 360)", {0x045e, 0x02a1, Buttons({kStickLeft})},
                            kXboxOthers | Buttons({kStickLeft, kStickRight})};
const Family kReceiver{"Rock Band drums (Xbox 360 wireless receiver)", {0x045e, 0x02a1, 0},
                       kXboxOthers | Buttons({kStickRight})};
const Family* const kFamilies[] = {&kPs3Style,    &kRockBandPs,    &kRockBandPs4,
                                   &kRockBand360, &kGuitarHero360, &kReceiver};

const KitMap& MapOf(const Ids& ids) {
  return ChooseKitMap(ids.vendor, ids.product, ids.heldAtRest);
}

// Each family has a map of its own, so that the map chosen tells the family.
TEST(KitMaps, EveryFamilyHasAMapOfItsOwn) {
  for (const Family* a : kFamilies) {
    for (const Family* b : kFamilies) {
      if (a == b) continue;
      EXPECT_NE(&MapOf(a->controller), &MapOf(b->controller)) << a->name << ", " << b->name;
    }
  }
}

TEST(KitMaps, ChosenByIdsAndButtonsAtRest) {
  const struct {
    Ids ids;
    const Family& family;
  } cases[] = {
      {{0x12ba, 0x0120, 0}, kPs3Style},
      {{0x12ba, 0x0210, 0}, kRockBandPs},
      {{0x12ba, 0x0218, 0}, kRockBandPs},
      {{0x1bad, 0x0005, 0}, kRockBandPs},
      {{0x1bad, 0x3110, 0}, kRockBandPs},
      {{0x1bad, 0x3138, 0}, kRockBandPs},
      {{0x1bad, 0x0003, 0}, kRockBand360},
      {{0x1bad, 0x0130, 0}, kRockBand360},
      {{0x0738, 0x9871, 0}, kRockBand360},
      // The wireless receiver: a five-lane kit holds its left stick click down for good.
      {{0x045e, 0x0719, 0}, kReceiver},
      {{0x045e, 0x02a1, 0}, kReceiver},
      {{0x045e, 0x02a1, Buttons({kStickLeft})}, kGuitarHero360},
      {{0x045e, 0x0719, Buttons({kStickLeft, kA})}, kGuitarHero360},
      {{0x045e, 0x02a1, Buttons({kStickRight})}, kReceiver},
      // Buttons at rest tell nothing elsewhere.
      {{0x1bad, 0x0003, Buttons({kStickLeft})}, kRockBand360},
      {{0x0738, 0x8262, 0}, kRockBandPs4},
      {{0x0e6f, 0x0174, 0}, kRockBandPs4},
      {{0x1234, 0x5678, 0}, kPs3Style},
      {{0, 0, 0}, kPs3Style},
      {{0x0120, 0x12ba, 0}, kPs3Style},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(&MapOf(c.ids), &MapOf(c.family.controller))
        << std::hex << c.ids.vendor << ":" << c.ids.product << " held " << c.ids.heldAtRest
        << " should be " << c.family.name;
  }
}

TEST(KitMaps, ControllersNotKnownPlayByPadMap) {
  const KitMap& map = ChooseKitMap(0x1234, 0x5678, 0);
  for (std::size_t i = 0; i < PadMap.size(); ++i) {
    EXPECT_EQ(map.pads[i].button, PadMap[i].button);
    EXPECT_EQ(map.pads[i].voice, PadMap[i].voice);
  }
  EXPECT_EQ(ButtonsRead(map), Buttons({0, 1, 2, 3, 4, 5}));
}

using V = std::vector<VoiceId>;
constexpr VoiceId Green = VoiceId::Green, Red = VoiceId::Red, Yellow = VoiceId::Yellow,
                  Bass = VoiceId::Bass, Orange = VoiceId::Orange, Blue = VoiceId::Blue;

struct StrikeCase {
  const char* what;
  Ids kit;
  std::uint32_t pressed;
  V voices;
};

const Ids kGh3 = kPs3Style.controller, kRb3 = kRockBandPs.controller,
          kRb360 = kRockBand360.controller, kRb4 = kRockBandPs4.controller,
          kReceiverKit = kReceiver.controller, kGh360 = kGuitarHero360.controller;

TEST(KitMaps, StrikesPlayTheirVoices) {
  const StrikeCase cases[] = {
      // PlayStation 3 five-lane kits (and unknown controllers).
      {"GH3 blue", kGh3, Buttons({0}), V{Blue}},
      {"GH3 green", kGh3, Buttons({1}), V{Green}},
      {"GH3 red", kGh3, Buttons({2}), V{Red}},
      {"GH3 yellow", kGh3, Buttons({3}), V{Yellow}},
      {"GH3 kick", kGh3, Buttons({4}), V{Bass}},
      {"GH3 orange", kGh3, Buttons({5}), V{Orange}},
      {"GH3 all in scan order", kGh3, Buttons({0, 1, 2, 3, 4, 5}),
       V{Green, Red, Yellow, Bass, Orange, Blue}},
      {"GH3 buttons 6 and above", kGh3, 0xFFC0, V{}},
      // PlayStation 3 and Wii four-lane kits with Pro cymbals.
      {"RB3 blue pad", kRb3, Buttons({kSquare, kL3}), V{Blue}},
      {"RB3 green pad", kRb3, Buttons({kCross, kL3}), V{Green}},
      {"RB3 red pad", kRb3, Buttons({kCircle, kL3}), V{Red}},
      {"RB3 yellow pad", kRb3, Buttons({kTriangle, kL3}), V{Yellow}},
      {"RB3 kick", kRb3, Buttons({kL1}), V{Bass}},
      {"RB3 second kick", kRb3, Buttons({kR1}), V{Bass}},
      {"RB3 both kicks at once", kRb3, Buttons({kL1, kR1}), V{Bass}},
      {"RB3 yellow cymbal", kRb3, Buttons({kTriangle, kR3}), V{Yellow}},
      {"RB3 blue cymbal", kRb3, Buttons({kSquare, kR3}), V{Orange}},
      {"RB3 green cymbal", kRb3, Buttons({kCross, kR3}), V{Orange}},
      {"RB3 blue and green cymbals", kRb3, Buttons({kSquare, kCross, kR3}), V{Orange}},
      {"RB3 yellow and blue cymbals", kRb3, Buttons({kTriangle, kSquare, kR3}), V{Yellow, Orange}},
      {"RB3 yellow cymbal, red pad", kRb3, Buttons({kTriangle, kCircle, kL3, kR3}), V{Red, Yellow}},
      {"RB3 yellow cymbal, blue pad (no hint)", kRb3, Buttons({kTriangle, kSquare, kL3, kR3}),
       V{Yellow, Blue}},
      {"RB3 pad flag alone", kRb3, Buttons({kL3}), V{}},
      {"RB3 cymbal flag alone", kRb3, Buttons({kR3}), V{}},
      {"RB3 Select, Start, PS", kRb3, Buttons({8, 9, 12}), V{}},
      // Xbox 360 four-lane kits.
      {"360 blue pad", kRb360, Buttons({kX, kStickRight}), V{Blue}},
      {"360 green pad", kRb360, Buttons({kA, kStickRight}), V{Green}},
      {"360 red pad", kRb360, Buttons({kB, kStickRight}), V{Red}},
      {"360 yellow pad", kRb360, Buttons({kY, kStickRight}), V{Yellow}},
      {"360 kick", kRb360, Buttons({kLb}), V{Bass}},
      {"360 second kick", kRb360, Buttons({kStickLeft}), V{Bass}},
      {"360 yellow cymbal", kRb360, Buttons({kY, kRb, kDpadUp}), V{Yellow}},
      {"360 blue cymbal", kRb360, Buttons({kX, kRb, kDpadDown}), V{Orange}},
      {"360 green cymbal", kRb360, Buttons({kA, kRb}), V{Orange}},
      {"360 cymbal flag alone", kRb360, Buttons({kRb}), V{}},
      {"360 pad flag alone", kRb360, Buttons({kStickRight}), V{}},
      {"360 Back, Start, guide, d-pad", kRb360, Buttons({kBack, kStart, kGuide, kDpadUp, kDpadDown}),
       V{}},
#ifndef _WIN32
      // The d-pad tells which colour is the cymbal when a pad comes in the same read.
      {"360 yellow cymbal, blue pad", kRb360, Buttons({kY, kX, kRb, kStickRight, kDpadUp}),
       V{Yellow, Blue}},
      {"360 blue cymbal, yellow pad", kRb360, Buttons({kY, kX, kRb, kStickRight, kDpadDown}),
       V{Yellow, Orange}},
      {"360 green cymbal, yellow pad", kRb360, Buttons({kY, kA, kRb, kStickRight}),
       V{Yellow, Orange}},
#endif
      // Xbox 360 five-lane kits on the wireless receiver.
      {"GH360 blue", kGh360, Buttons({kX}), V{Blue}},
      {"GH360 green", kGh360, Buttons({kA}), V{Green}},
      {"GH360 red", kGh360, Buttons({kB}), V{Red}},
      {"GH360 yellow", kGh360, Buttons({kY}), V{Yellow}},
      {"GH360 kick", kGh360, Buttons({kLb}), V{Bass}},
      {"GH360 orange", kGh360, Buttons({kRb}), V{Orange}},
      {"GH360 yellow and orange", kGh360, Buttons({kY, kRb}), V{Yellow, Orange}},
      {"GH360 left stick click", kGh360, Buttons({kStickLeft}), V{}},
      // A kit on the receiver that held nothing at rest: a four-lane kit, RB alone orange.
      {"receiver pad", kReceiverKit, Buttons({kB, kStickRight}), V{Red}},
      {"receiver plain colour", kReceiverKit, Buttons({kX}), V{Blue}},
      {"receiver yellow cymbal", kReceiverKit, Buttons({kY, kRb, kDpadUp}), V{Yellow}},
      {"receiver green cymbal", kReceiverKit, Buttons({kA, kRb}), V{Orange}},
      {"receiver RB alone", kReceiverKit, Buttons({kRb}), V{Orange}},
      {"receiver RB with red", kReceiverKit, Buttons({kB, kRb}), V{Red, Orange}},
      {"receiver second kick", kReceiverKit, Buttons({kStickLeft}), V{Bass}},
      {"receiver pad flag alone", kReceiverKit, Buttons({kStickRight}), V{}},
      // PlayStation 4 kits: cymbals come as their colours.
      {"RB4 blue", kRb4, Buttons({kSquare}), V{Blue}},
      {"RB4 green", kRb4, Buttons({kCross}), V{Green}},
      {"RB4 red", kRb4, Buttons({kCircle}), V{Red}},
      {"RB4 yellow", kRb4, Buttons({kTriangle}), V{Yellow}},
      {"RB4 kick", kRb4, Buttons({kL1}), V{Bass}},
      {"RB4 second kick", kRb4, Buttons({kR1}), V{Bass}},
      {"RB4 Share, Options, sticks, PS", kRb4, Buttons({8, 9, 10, 11, 12, 13}), V{}},
  };
  for (const StrikeCase& c : cases) {
    const KitMap& map = ChooseKitMap(c.kit.vendor, c.kit.product, c.kit.heldAtRest);
    EXPECT_EQ(Voices(VoicesOf(map, c.pressed)), c.voices) << c.what;
  }
}

// What every map promises: each voice once in its rows, and the buttons of its kits that never
// play by themselves silent, alone or all together.
TEST(KitMaps, NeverAloneButtonsPlayNothing) {
  for (const Family* family : kFamilies) {
    const KitMap& map = MapOf(family->controller);
    SCOPED_TRACE(family->name);
    for (int button = 0; button < 32; ++button) {
      if ((family->neverAlone >> button & 1) == 0) continue;
      EXPECT_EQ(VoicesOf(map, Buttons({button})).count, 0) << "button " << button;
    }
    EXPECT_EQ(VoicesOf(map, family->neverAlone).count, 0);
    for (std::size_t i = 0; i < map.pads.size(); ++i) EXPECT_EQ(map.pads[i].voice, PadMap[i].voice);
  }
}

}  // namespace
