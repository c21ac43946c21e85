#pragma once
// A seam for the tests and benchmarks of the pad scan: a call made on the program's thread right
// after each read of a controller that the program asks for, before the presses it counted reach
// the program. Input delivered from there (a virtual controller's buttons set) arrives between that
// read and whatever the program does next, which is where a kit's report may arrive at any time.
// The program itself sets none.
#include <functional>

namespace joystick {

// `afterRead` is called with the port after every read of a listed port below kReadPorts, a
// failed one too, until another function replaces it; an empty function stops the calls.
void AfterEachRead(std::function<void(int port)> afterRead);

namespace detail {

// Calls the function given to AfterEachRead, if any, with the port just read.
void ReadDone(int port);

}  // namespace detail
}  // namespace joystick
