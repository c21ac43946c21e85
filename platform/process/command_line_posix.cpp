// Command-line tools on Linux: arguments, output and signals as the system gives them.
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "process/command_line.h"

namespace process {
namespace {

void (*interruptHook)() = nullptr;
extern "C" void OnSignal(int) {
  if (interruptHook != nullptr) interruptHook();
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::ostream& TextOutput() { return std::cout; }
std::ostream& TextErrors() { return std::cerr; }

bool OutputShowsColour() { return isatty(STDOUT_FILENO) == 1; }

void OnInterrupt(void (*hook)()) {
  interruptHook = hook;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace process
