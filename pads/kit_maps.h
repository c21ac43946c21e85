#pragma once
// Which button of a drum kit plays which voice. Kits of one family (the same maker's kit for one
// console) number their pads the same way; a family is known by its USB vendor and product ids,
// and every other controller plays by `PadMap`. A map also names the buttons that only qualify a
// strike (a Pro kit's cymbal and pad flags) and the second kick pedal; every other button (stick
// clicks, d-pad buttons, Start and Select) plays nothing. Plain constants and pure functions,
// shared by the player and the sets tool.
#include <array>
#include <cstdint>

#include "voices/voice_files.h"

struct PadMapRow {
  int button;  // bit of the controller's button mask, counting from 0
  VoiceId voice;
};

// A map row or a role that the kit does not have.
inline constexpr int kNoButton = -1;

// The map of PlayStation-3-style kits and of every controller not known otherwise: button to
// voice, in the order a scan plays them (Green, Red, Yellow, Bass, Orange, Blue).
inline constexpr std::array<PadMapRow, kVoiceCount> PadMap = {{
    {1, VoiceId::Green},
    {2, VoiceId::Red},
    {3, VoiceId::Yellow},
    {4, VoiceId::Bass},
    {5, VoiceId::Orange},
    {0, VoiceId::Blue},
}};

struct KitMap {
  // The pads, cymbals and kick, one row per voice in PadMap's order; a row whose button is
  // kNoButton is a voice no button of the kit plays alone (Orange on four-lane kits).
  std::array<PadMapRow, kVoiceCount> pads;
  int secondKick = kNoButton;  // a second pedal: plays Bass as the first does
  // Pro cymbals: the cymbal flag comes with the colour of a cymbal struck, the pad flag with the
  // colour of a pad; neither plays alone.
  int cymbalFlag = kNoButton;
  int padFlag = kNoButton;
  // When both flags come in one read with several colours, which colour is the cymbal: the
  // yellow one with this button, the blue one with that (d-pad up and down on Xbox 360 kits), the
  // green one with neither. kNoButton where the kit gives no such hint.
  int yellowCymbalHint = kNoButton;
  int blueCymbalHint = kNoButton;
  // The cymbal flag with no cymbal colour plays Orange: on the Xbox 360 wireless receiver it may
  // be a five-lane kit's orange cymbal, the same button.
  bool cymbalFlagAloneIsOrange = false;
};

// The map of a controller's kit family, by what the system tells of it: its USB ids (0 when
// unknown) and the buttons held down when it was found (bit i is button i). The ids tell every
// family but on the Xbox 360 wireless receiver, which carries four- and five-lane kits alike
// under one name and one pair of ids: there a five-lane kit holds its left stick click down for
// good. Controllers of no known family get the map of PadMap.
const KitMap& ChooseKitMap(std::uint16_t vendor, std::uint16_t product, std::uint32_t heldAtRest);

// The voices that the buttons in `pressed` (bit i is button i), struck in the same read, play:
// in PadMap's order, each at most once. A cymbal colour with the cymbal flag plays the cymbal
// that sits there on a five-lane kit: yellow plays Yellow, blue and green play Orange.
struct KitVoices {
  std::array<VoiceId, kVoiceCount> voices{};
  int count = 0;
};
KitVoices VoicesOf(const KitMap& map, std::uint32_t pressed);

// The buttons whose presses VoicesOf looks at, as a mask.
std::uint32_t ButtonsRead(const KitMap& map);
