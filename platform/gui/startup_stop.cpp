// The start-up stop on every system: the box, then the end of the process; or, in tests, the
// handler that replaces both.
#include "gui/startup_stop.h"

#include <cstdlib>
#include <functional>

#include "gui/gui.h"

namespace gui {
namespace {

std::function<void(const std::string&)> stopHandler;

}  // namespace

void SetStartupStopHandler(std::function<void(const std::string&)> handler) {
  stopHandler = std::move(handler);
}

void StartupStop(const std::string& text) {
  if (stopHandler) {
    stopHandler(text);
    std::abort();  // a handler must not return
  }
  detail::ShowStartupStopBox(text);
  EndProcess();
}

}  // namespace gui
