// The console of a command-line tool on Windows. A program started from Explorer (or by dropping
// a file on it) gets a console window of its own, which the system closes the moment the program
// ends; one started from a command prompt shares the prompt's. The console's list of attached
// processes tells them apart: the tool alone is attached to a console of its own.
#include <windows.h>

#include "process/command_line.h"

namespace process {

bool ConsoleIsOwn() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForEnter() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return;
  // Console input arrives a line at a time: one read returns once Enter is pressed (or input
  // ends).
  char buffer[256];
  DWORD got = 0;
  ReadFile(in, buffer, sizeof buffer, &got, nullptr);
}

}  // namespace process
