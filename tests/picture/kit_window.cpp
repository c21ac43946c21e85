// The drum player's window with its canvas, without controllers or sets: the program's own start-up
// up to the window and timer, then its own event dispatch. For the on-screen canvas test.
#include "app/event_loop.h"
#include "app/startup.h"
#include "gui/gui.h"

int main() {
  StartWindow();
  StartTicks();
  for (;;) {
    if (!DispatchEvent(gui::WaitEvent())) gui::EndProcess();
  }
}
