#pragma once
// The kit's pads as the sets tool names them, and the choice of pads for files named after drums.
#include <array>
#include <optional>
#include <string>
#include <vector>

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

// The pad a file's name points to by the drum it names: kick/bd/bass -> bass, snare/sd -> red,
// hat/hh -> yellow, crash/ride/cymbal -> orange. Toms give "tom" (blue or green is chosen among
// all the toms). Nothing when the name names no drum.
std::optional<std::string> DrumOfName(const std::string& fileName);

// One pad's file chosen from a folder, with the files that named the same drum and were left.
struct PadChoice {
  std::string pad;
  std::string file;
  std::vector<std::string> alsoMatched;
};

// Chooses a file for every pad from the names of a folder's files (in any order): the first name
// in byte order for each drum; the first tom goes to blue, the second to green.
std::vector<PadChoice> MapFilesToPads(std::vector<std::string> fileNames);

}  // namespace setstool
