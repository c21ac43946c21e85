#pragma once
// Joystick facility: enumeration into ports, names, what identifies a controller, press counts per
// button and port counted between consecutive reads of the port, and what wakes the program when
// a controller has input. Two implementations: SDL2's joysticks (Linux, and Windows executables
// that attach virtual controllers) and Windows' multimedia joystick interface (the Windows
// player). Everything here runs on the program's thread, except where a comment says otherwise.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace joystick {

// Ports whose buttons are read and counted: 0 to 15. Controllers beyond are listed, never read.
inline constexpr int kReadPorts = 16;

// Buttons whose presses are counted: 0 to 15.
inline constexpr int kCountedButtons = 16;

// Press counts of buttons 0 to 15: element i is button i's.
using PressCounts = std::array<int, kCountedButtons>;

// Starts the joystick subsystem. Calling it again does nothing. With SDL, button changes are
// queued as the devices report them, to be counted by the reads (TakePressCounts), and nothing
// else is; drum kits are left to the system's joystick drivers, which number their buttons as the
// kit maps expect, unless the user's own SDL hints ask for SDL's HIDAPI drivers. The multimedia
// interface gives only the buttons' state at a read: a reader thread reads the port the program
// read last once a millisecond and counts its presses between the program's reads.
void Init();

// Enumerates afresh and fixes the ports: port k is the k-th connected controller, at most 256.
// The ports' button states and press counts start afresh: all buttons up, no presses.
int ControllerCount();

// The controller's name at that port; empty when it cannot be had.
std::string ControllerName(int port);

// What tells which kind of controller sits at a port: its USB vendor and product ids (0 when the
// system does not give them), and the buttons 0 to 15 held down when the enumeration found it
// (bit i is button i). All 0 for no port.
struct ControllerIdentity {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint32_t heldAtRest = 0;
};
ControllerIdentity Identity(int port);

// Reads the port once, counts every up-to-down change of buttons 0 to 15 since the port's previous
// read, and gives every button's count and sets them all back to 0. Whatever one report of the
// controller brings (a colour and its cymbal flag, struck together) is therefore given by one
// call, never split over two. Ports below kReadPorts only; others give all 0. A controller
// unplugged reads nothing until a controller of the same name and kind that no other port holds
// is connected (the same device path preferred): the port reads that one.
PressCounts TakePressCounts(int port);

// The system's input device path of the controller at that port (on Linux /dev/input/...), as
// the joystick library knows it; empty when it has none (virtual controllers) or for no port.
std::string DevicePath(int port);

// Lets the read ports' devices wake the program (Linux): `watch` gets a non-blocking descriptor
// opened on each read port's device, readable whenever the controller reports input, now, after
// every enumeration, and whenever a read finds the port's controller back after an unplug (its new
// device). `unwatch` gets a descriptor back just before the facility closes it: the controller
// found gone at a read, the ports enumerated afresh, or the pair replaced. Both are called on the
// program's thread, from within this call, ControllerCount and TakePressCounts. Ports without a
// device (virtual controllers, Windows) give no descriptor; they wake the program through OnInput.
// Empty functions stop the watching.
void WatchInputs(std::function<void(int fd)> watch, std::function<void(int fd)> unwatch);

// Input that no descriptor announces calls `wake`, on whichever thread notices it: a virtual
// controller's doorbell (RingDoorbell) and, on Windows, a press that the reader thread counted.
// `wake` must be safe on any thread and return at once; it replaces the one given before.
void OnInput(std::function<void()> wake);

// Rings the doorbell of the virtual controller with that joystick instance id: the program is
// woken (OnInput) as a real device's input wakes it. Whoever changes a virtual controller's
// buttons (or unplugs it) rings, so that a virtual kit wakes the program like a real one.
void RingDoorbell(int instanceId);

}  // namespace joystick
