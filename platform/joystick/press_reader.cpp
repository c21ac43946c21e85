/*
 * Take and Poll update the same per-port masks and counts under one lock, so a press both could
 * see is counted once.
 */
#include "joystick/press_reader.h"

namespace joystick {

PressReader::PressReader(Read read, std::function<void()> wake)
    : read_(std::move(read)), wake_(std::move(wake)) {}

PressCounts PressReader::Take(int port) {
  if (port < 0 || port >= kReadPorts) return {};
  std::lock_guard<std::mutex> hold(lock_);
  polled_ = port;
  PortPresses& counted = ports_[static_cast<std::size_t>(port)];
  RecordRead(counted, read_(port));
  return TakePresses(counted);
}

void PressReader::Poll() {
  int pressed = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (polled_ < 0) return;
    pressed = RecordRead(ports_[static_cast<std::size_t>(polled_)], read_(polled_));
  }
  // Runs after the lock is released, so a wake function that calls Take cannot deadlock on this
  // non-recursive mutex.
  if (pressed > 0 && wake_) wake_();
}

void PressReader::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  ports_ = {};
  polled_ = -1;
}

}  // namespace joystick
