#pragma once
// The kit's pads as the sets tool names them.
#include <array>
#include <optional>
#include <string>

#include "pads/kit_maps.h"
#include "voices/voice_files.h"

namespace setstool {

struct KitPad {
  std::string name;  // the pad's colour, as the voice file and the command line name it
  int button;        // the button that plays it on the player's PadMap, counting from 0
  VoiceId voice;
};

// The player's PadMap in the order of its buttons: blue, green, red, yellow, bass, orange.
extern const std::array<KitPad, kVoiceCount> kKitPads;

// The pad named `name` ("red", "bass", ...), or nothing.
std::optional<KitPad> PadNamed(const std::string& name);

}  // namespace setstool
