// Command-line tools on Linux: arguments, output and signals as the system gives them.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

#include "process/command_line.h"

namespace process {
namespace {

void (*interruptHook)(int) = nullptr;
void (*atOnceHook)() = nullptr;
// Lock-free, so that a signal handler may count with it.
std::atomic<int> interruptions{0};
static_assert(std::atomic<int>::is_always_lock_free);
extern "C" void OnSignal(int signal) {
  if (interruptions.fetch_add(1) > 0) {
    if (atOnceHook != nullptr) atOnceHook();
    _exit(128 + signal);
  }
  if (interruptHook != nullptr) interruptHook(128 + signal);
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::ostream& TextOutput() { return std::cout; }
std::ostream& TextErrors() { return std::cerr; }

bool OutputShowsColour() { return isatty(STDOUT_FILENO) == 1; }

void OnInterrupt(void (*hook)(int status), void (*atOnce)()) {
  interruptHook = hook;
  atOnceHook = atOnce;
  interruptions.store(0);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace process
