#pragma once
// How the facility tells the program that a controller has input, on every system: the handler
// given to OnInput, called from whichever thread noticed the input.
namespace joystick::detail {

// Calls the handler given to OnInput, if any. Safe from any thread.
void Wake();

}  // namespace joystick::detail
