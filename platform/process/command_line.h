#pragma once
// Process facility for command-line tools: their arguments and their text output as UTF-8 on
// every system, whether that output shows colour, and the hook that an interruption (Ctrl+C,
// Ctrl+Break, a closed terminal or console window, a request to end) runs.
#include <ostream>
#include <string>
#include <vector>

namespace process {

// The arguments after the program's name, as UTF-8 text (on Windows read from the wide-character
// command line, so that every name comes through, and split by its rules except that a quoted
// argument may end in "\" before its closing quote, as a folder is typed: "C:\My Sets\"; argc
// and argv are used on Linux only).
std::vector<std::string> Arguments(int argc, char** argv);

// Standard output and standard error for text: UTF-8 lines ending in "\n", which each system
// writes its own way. On Windows a line ends in CR LF, and a console shows every character of
// it (it is written to the console as UTF-16); anywhere else the bytes go out as they are.
std::ostream& TextOutput();
std::ostream& TextErrors();

// Whether standard output is a terminal that shows the ANSI colour sequences (on Windows, a
// console that was switched to take them).
bool OutputShowsColour();

// Runs `hook` when the user first interrupts the process (Linux: SIGINT, SIGTERM, SIGHUP; Windows:
// the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events), with the exit status
// that tells of it: 128 and the signal's number (130 for Ctrl+C, 143 for a request to end, 129 for
// a closed terminal; on Windows 130 for Ctrl+C and Ctrl+Break, 129 for a closed console, 143 for
// log-off and shut-down). Instead of ending, the process goes on: the hook only records the
// request (it may run on another thread, or in a signal handler: it may only store to atomics),
// and the program ends soon after on its own; what the process was waiting for (a read, a write)
// goes on waiting. A second interruption runs `atOnce` (when given) and ends the process at once,
// with the status of the second; `atOnce` may run in a signal handler too (on Linux, on the
// thread it interrupted, which waits meanwhile; on Windows on another thread): it may only make
// system calls that a signal handler may make, and touch no memory the program could be changing.
// On Windows, after a closed console window, log-off or shut-down the process has at most the
// few seconds the system grants before it ends it.
void OnInterrupt(void (*hook)(int status), void (*atOnce)() = nullptr);

// Whether the process has a console window of its own, which closes when it ends (Windows: a
// program started from Explorer, or by dropping a file on it); never on Linux, where a terminal
// belongs to the shell that started the program.
bool ConsoleIsOwn();

// Waits until a line (Enter) or the end arrives on standard input.
void WaitForEnter();

}  // namespace process
