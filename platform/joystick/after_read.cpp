#include "joystick/after_read.h"

#include <utility>

namespace joystick {
namespace {

std::function<void(int port)> called;  // program's thread only

}  // namespace

void AfterEachRead(std::function<void(int port)> afterRead) { called = std::move(afterRead); }

namespace detail {

void ReadDone(int port) {
  if (called) called(port);
}

}  // namespace detail
}  // namespace joystick
