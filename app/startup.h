#pragma once
// The program's start-up: everything up to the event loop (app/event_loop.h).

inline constexpr char kApplicationTitle[] = "Batterix Drums";
inline constexpr char kWindowTitle[] = "BTRX Drums";
inline constexpr int kTicksPerSecond = 60;

// Runs the start-up sequence up to the event loop: kit picture, facilities, window and controls,
// controllers and sets, then the repaint timer. Ends the process through the start-up stop when
// it cannot go on. The current directory must already be the executable's folder.
void StartUp();
// Its steps, in that order: the kit picture, the facilities and the window with its controls;
// the controllers and the sets (where the start-up stops are); the timer whose ticks repaint the
// canvas (and scan the pads, as every event does).
void StartWindow();
void StartControllersAndSets();
void StartTicks();
