// btrx-drums-untimed: the drum player without its repaint timer, for the tests that show what
// wakes the event loop. The program's own start-up and loop, all but the timer: no tick ever
// scans the pads, so a strike is played only when the kit's input wakes the loop itself.
#include "app/event_loop.h"
#include "app/startup.h"
#include "process/process.h"

int main() {
  process::PrepareStandardStreams();
  process::EnterExecutableFolder();
  StartWindow();
  StartControllersAndSets();
  RunEventLoop();
}
