#pragma once
// Press counting for a controller interface that only gives the buttons' state at the moment of a
// read (Windows' multimedia joystick interface): a reader thread reads the port that the program
// last read once a millisecond, so that a strike down for a millisecond or more is counted even
// when it begins and ends between two of the program's reads, and wakes the program when it
// counted a press. The program's read takes what the reader counted, plus its own read, so its
// contract is the one of press_counter.h: every up-to-down change between consecutive reads of the
// port is a press; a held pad is one press; a failed read keeps the last mask. Only the port the
// program reads is polled: a port left behind keeps its counts and its mask until it is read
// again.
//
// This part knows no device and no clock: the read and the wake-up are given, and the thread
// that calls Poll belongs to the system's file. Every member is safe from any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "joystick/joystick.h"
#include "joystick/press_counter.h"

namespace joystick {

class PressReader {
 public:
  // Reads a port's buttons now (nothing when the read fails). Called with the reader's lock held,
  // so reads of one reader never overlap.
  using Read = std::function<std::optional<std::uint32_t>(int port)>;

  PressReader(Read read, std::function<void()> wake);

  // The program's read: the port becomes the one polled, is read once, and every button's count is
  // given and set back to 0, all under the lock, so that no poll comes between. Ports outside 0 to
  // kReadPorts - 1 give all 0 and change nothing.
  PressCounts Take(int port);
  // One read of the port the program read last (none before its first read); wakes the program
  // when it counted a press.
  void Poll();
  // All ports back to all buttons up and no presses; nothing is polled until the program's next
  // read.
  void Reset();

 private:
  Read read_;
  std::function<void()> wake_;
  std::mutex lock_;
  std::array<PortPresses, kReadPorts> ports_{};
  int polled_ = -1;
};

}  // namespace joystick
