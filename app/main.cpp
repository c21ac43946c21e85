// btrx-drums: a game-controller drum kit played through sample sets kept beside the executable.
#include "app/event_loop.h"
#include "app/startup.h"
#include "process/process.h"

int main() {
  // Before anything opens a file: no file may become standard output by chance.
  process::PrepareStandardStreams();
  // The sets are looked for beside the executable, wherever the program was started from.
  process::EnterExecutableFolder();
  StartUp();
  RunEventLoop();
}
