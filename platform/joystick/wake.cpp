/*
 * Holds one handler for the whole process: OnInput replaces it, and Wake runs it on the calling
 * thread.
 */
#include "joystick/wake.h"

#include <functional>
#include <mutex>

#include "joystick/joystick.h"

namespace joystick {
namespace {

std::mutex handlerLock;
std::function<void()> handler;

}  // namespace

void OnInput(std::function<void()> wake) {
  std::lock_guard<std::mutex> hold(handlerLock);
  handler = std::move(wake);
}

namespace detail {

void Wake() {
  std::function<void()> wake;
  {
    // Only the copy is locked, so a handler may call OnInput without deadlock.
    std::lock_guard<std::mutex> hold(handlerLock);
    wake = handler;
  }
  if (wake) wake();
}

}  // namespace detail
}  // namespace joystick
