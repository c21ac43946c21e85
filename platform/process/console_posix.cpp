// The console of a command-line tool on Linux: a terminal is the shell's, never the tool's own.
#include <iostream>
#include <string>

#include "process/command_line.h"

namespace process {

bool ConsoleIsOwn() { return false; }

void WaitForEnter() {
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace process
