#pragma once
// The program's event loop: every event is dispatched, then the pads are scanned.
#include <functional>

#include "gui/event_queue.h"

// Handles one event. False for the window close request, which skips the pad scan.
bool DispatchEvent(const gui::Event& event);

// Waits for events and dispatches them, each followed by a pad scan, until the window closes.
// `afterScan`, when given (tools that drive the program), sees every event once its pad scan is
// done.
[[noreturn]] void RunEventLoop(const std::function<void(const gui::Event&)>& afterScan = {});
