#pragma once
// The drum pads: the connected controllers in ControllerList and the scan that turns button
// presses of the selected controller into voices.
#include <array>

#include "voices/voices.h"

struct PadMapRow {
  int button;  // bit of the controller's button mask, counting from 0
  VoiceId voice;
};

// Button to voice, in the order ScanPads visits them.
extern const std::array<PadMapRow, 6> PadMap;

// Fills ControllerList with the connected controllers and selects the first; stops the program
// when none is connected.
void ListControllers();
// Lets input on the listed controllers wake the event loop, so that a strike is scanned at once
// instead of at the next tick: their devices' descriptors where they have them (Linux), and the
// facility's own wake-ups otherwise (virtual controllers; on Windows the reader thread).
void WatchControllers();
// Plays the voice of every mapped button of the selected controller pressed since it was last
// asked.
void ScanPads();
