// btrx-drums: a game-controller drum kit played through sample sets kept beside the executable.
#include "fs/fs.h"
#include "app/startup.h"

int main() {
  // Before anything opens a file: no file may become standard output by chance.
  fs::PrepareStandardStreams();
  // The sets are looked for beside the executable, wherever the program was started from.
  fs::EnterExecutableFolder();
  StartUp();
  RunEventLoop();
}
