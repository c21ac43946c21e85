// The kit families' maps. Button numbers are the system's: the HID kits (PlayStation 3 and 4,
// Wii) come in the order of their HID buttons on every system, while Xbox 360 kits come as
// gamepads whose stick clicks and d-pad the systems number differently (see below).
#include "pads/kit_maps.h"

#include <initializer_list>

namespace {

constexpr std::uint32_t Mask(std::initializer_list<int> buttons) {
  std::uint32_t mask = 0;
  for (const int button : buttons) mask |= std::uint32_t{1} << button;
  return mask;
}

constexpr bool Down(std::uint32_t pressed, int button) {
  return button != kNoButton && ((pressed >> button) & 1) != 0;
}

// PlayStation kits (HID order): Square, Cross, Circle, Triangle, L1, R1, L2, R2, Select (Share),
// Start (Options), L3, R3, PS.
constexpr int kPsL3 = 10, kPsR3 = 11;

// Xbox 360 kits: A, B, X, Y, LB, RB, Back, Start, then the rest.
constexpr int kXboxRb = 5;
#ifdef _WIN32
// The XInput-compatible HID driver: the stick clicks are buttons 8 and 9, the d-pad is the
// point-of-view hat (no button), and the guide button is not reported.
constexpr int kXboxStickLeft = 8, kXboxStickRight = 9;
constexpr int kXboxDpadUp = kNoButton, kXboxDpadDown = kNoButton;
#else
// The kernel's xpad driver: guide 8, stick clicks 9 and 10, and on kits the d-pad as buttons 11
// to 14 (left, right, up, down).
constexpr int kXboxStickLeft = 9, kXboxStickRight = 10;
constexpr int kXboxDpadUp = 13, kXboxDpadDown = 14;
#endif

// Guitar Hero drums (PS3), and every controller not known.
constexpr KitMap kPadMapKit = {.pads = PadMap};

// Rock Band drums (PS3, Wii): four lanes with Pro cymbals: Square blue, Cross green, Circle red,
// Triangle yellow, L1 kick, R1 second kick, L3 pad flag, R3 cymbal flag.
constexpr KitMap kRockBandPs3 = {
    .pads = {{{1, VoiceId::Green},
              {2, VoiceId::Red},
              {3, VoiceId::Yellow},
              {4, VoiceId::Bass},
              {kNoButton, VoiceId::Orange},
              {0, VoiceId::Blue}}},
    .secondKick = 5,
    .cymbalFlag = kPsR3,
    .padFlag = kPsL3,
};

// Rock Band 4 drums (PS4): the same lanes, but the cymbals come with their colours and no flag
// button (the kit tells pad from cymbal in velocity axes), so a cymbal plays its colour's voice.
constexpr KitMap kRockBandPs4 = {
    .pads = kRockBandPs3.pads,
    .secondKick = 5,
};

// Rock Band drums (Xbox 360), four lanes: A green, B red, X blue, Y yellow, LB kick, RB cymbal
// flag, left stick click second kick, right stick click pad flag; d-pad up and down tell the
// yellow and the blue cymbal when both flags come together.
constexpr KitMap kRockBand360 = {
    .pads = {{{0, VoiceId::Green},
              {1, VoiceId::Red},
              {3, VoiceId::Yellow},
              {4, VoiceId::Bass},
              {kNoButton, VoiceId::Orange},
              {2, VoiceId::Blue}}},
    .secondKick = kXboxStickLeft,
    .cymbalFlag = kXboxRb,
    .padFlag = kXboxStickRight,
    .yellowCymbalHint = kXboxDpadUp,
    .blueCymbalHint = kXboxDpadDown,
};

// Guitar Hero drums (Xbox 360), five lanes: as above, with RB the orange cymbal and the left
// stick click held down for good.
constexpr KitMap kGuitarHero360 = {
    .pads = {{{0, VoiceId::Green},
              {1, VoiceId::Red},
              {3, VoiceId::Yellow},
              {4, VoiceId::Bass},
              {kXboxRb, VoiceId::Orange},
              {2, VoiceId::Blue}}},
};

// A kit on the Xbox 360 wireless receiver that held no left stick click at rest: read as a
// four-lane kit (Rock Band drums), with RB struck alone (a five-lane kit's orange cymbal) playing
// Orange.
constexpr KitMap kWirelessReceiver360 = {
    .pads = kRockBand360.pads,
    .secondKick = kRockBand360.secondKick,
    .cymbalFlag = kRockBand360.cymbalFlag,
    .padFlag = kRockBand360.padFlag,
    .yellowCymbalHint = kRockBand360.yellowCymbalHint,
    .blueCymbalHint = kRockBand360.blueCymbalHint,
    .cymbalFlagAloneIsOrange = true,
};

struct KnownKit {
  std::uint16_t vendor, product;
  const KitMap* map;
};
constexpr KnownKit kKnownKits[] = {
    {0x12ba, 0x0120, &kPadMapKit},
    {0x12ba, 0x0210, &kRockBandPs3},
    {0x12ba, 0x0218, &kRockBandPs3},
    {0x1bad, 0x0005, &kRockBandPs3},
    {0x1bad, 0x3110, &kRockBandPs3},
    {0x1bad, 0x3138, &kRockBandPs3},
    {0x1bad, 0x0003, &kRockBand360},
    {0x1bad, 0x0130, &kRockBand360},
    {0x0738, 0x9871, &kRockBand360},
    {0x045e, 0x0719, &kWirelessReceiver360},
    {0x045e, 0x02a1, &kWirelessReceiver360},  // the receiver's controllers, as drivers report them
    {0x0738, 0x8262, &kRockBandPs4},
    {0x0e6f, 0x0174, &kRockBandPs4},
};

// The colours that may be cymbals on a four-lane kit, and where each cymbal sits on a five-lane
// kit: the yellow cymbal (hi-hat, left) where its yellow cymbal is, the blue (ride) and the green
// (crash), both right of the drummer, where its orange cymbal is.
struct CymbalColour {
  VoiceId pad;
  VoiceId cymbal;
};
constexpr CymbalColour kCymbalColours[] = {{VoiceId::Yellow, VoiceId::Yellow},
                                           {VoiceId::Blue, VoiceId::Orange},
                                           {VoiceId::Green, VoiceId::Orange}};

bool Struck(const KitMap& map, std::uint32_t pressed, VoiceId voice) {
  for (const PadMapRow& row : map.pads) {
    if (row.voice == voice && Down(pressed, row.button)) return true;
  }
  return false;
}

}  // namespace

const KitMap& ChooseKitMap(std::uint16_t vendor, std::uint16_t product, std::uint32_t heldAtRest) {
  for (const KnownKit& kit : kKnownKits) {
    if (kit.vendor != vendor || kit.product != product) continue;
    if (kit.map == &kWirelessReceiver360 && Down(heldAtRest, kXboxStickLeft)) return kGuitarHero360;
    return *kit.map;
  }
  return kPadMapKit;
}

KitVoices VoicesOf(const KitMap& map, std::uint32_t pressed) {
  std::array<bool, kVoiceCount> plays{};
  const auto play = [&](VoiceId voice, bool on) { plays[static_cast<int>(voice)] = on; };
  for (const PadMapRow& row : map.pads) {
    if (Down(pressed, row.button)) play(row.voice, true);
  }
  if (Down(pressed, map.secondKick)) play(VoiceId::Bass, true);

  if (Down(pressed, map.cymbalFlag)) {
    // Which of the colours struck are cymbals: all of them, unless a pad was struck too (both
    // flags), when one is the cymbal and the others pads.
    std::array<bool, 3> cymbal{};
    int colours = 0;
    for (int i = 0; i < 3; ++i) {
      cymbal[i] = Struck(map, pressed, kCymbalColours[i].pad);
      colours += cymbal[i];
    }
    if (colours > 1 && Down(pressed, map.padFlag)) {
      int which = 0;  // without a hint: the first of yellow, blue, green
      if (cymbal[0] && Down(pressed, map.yellowCymbalHint)) {
        which = 0;
      } else if (cymbal[1] && Down(pressed, map.blueCymbalHint)) {
        which = 1;
      } else if (cymbal[2] && map.yellowCymbalHint != kNoButton) {
        which = 2;  // the kit hints at yellow and blue cymbals, and hinted neither
      } else {
        while (!cymbal[which]) ++which;
      }
      cymbal = {};
      cymbal[which] = true;
    }
    for (int i = 0; i < 3; ++i) {
      if (!cymbal[i]) continue;
      play(kCymbalColours[i].pad, false);
      play(kCymbalColours[i].cymbal, true);
    }
    if (colours == 0 && map.cymbalFlagAloneIsOrange) play(VoiceId::Orange, true);
  }

  KitVoices result;
  for (const PadMapRow& row : PadMap) {
    if (plays[static_cast<int>(row.voice)]) result.voices[result.count++] = row.voice;
  }
  return result;
}

std::uint32_t ButtonsRead(const KitMap& map) {
  std::uint32_t mask = 0;
  for (const PadMapRow& row : map.pads) {
    if (row.button != kNoButton) mask |= Mask({row.button});
  }
  for (const int button : {map.secondKick, map.cymbalFlag, map.padFlag, map.yellowCymbalHint,
                           map.blueCymbalHint}) {
    if (button != kNoButton) mask |= Mask({button});
  }
  return mask;
}
