#pragma once
// The drum pads: the connected controllers in ControllerList and the scan that turns button
// presses of the selected controller into voices, by the map of its kit family (pads/kit_maps.h).
#include "pads/kit_maps.h"
#include "voices/voices.h"

// Fills ControllerList with the connected controllers and selects the first, and chooses each
// controller's kit map; stops the program when none is connected.
void ListControllers();
// Lets input on the listed controllers wake the event loop, so that a strike is scanned at once
// instead of at the next tick: their devices' descriptors where they have them (Linux; a kit
// plugged in again is watched on its new device), and the facility's own wake-ups otherwise
// (virtual controllers; on Windows the reader thread).
void WatchControllers();
// Reads the selected controller once and plays the voices that the buttons pressed since its last
// read play by its kit map (VoicesOf): each voice at most once, in PadMap's order.
void ScanPads();
