#pragma once
#include "gui/event_queue.h"

inline constexpr char kApplicationTitle[] = "Batterix Drums";
inline constexpr char kWindowTitle[] = "BTRX Drums";
inline constexpr int kTicksPerSecond = 60;

// Runs the start-up sequence up to the event loop: kit picture, facilities, window and controls,
// timer, controllers and sets. Ends the process through the start-up stop when it cannot go on.
// The current directory must already be the executable's folder.
void StartUp();
// Its two halves: the kit picture, the facilities, the window with its controls and the timer;
// then the controllers and the sets (where the start-up stops are).
void StartWindow();
void StartControllersAndSets();

// Handles one event. False for the window close request, which skips the pad scan.
bool DispatchEvent(const gui::Event& event);

// Waits for events and dispatches them, each followed by a pad scan, until the window closes.
[[noreturn]] void RunEventLoop();
