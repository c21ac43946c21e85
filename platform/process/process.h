#pragma once
// Process facility: the start and the end of the process and its standard output. The standard
// descriptors at start-up, the running executable's folder, the one line the program writes to
// standard output, and the hooks that run when the process ends at once.
#include <cstddef>
#include <string>

namespace process {

// Opens the null device on each of the standard descriptors 0, 1 and 2 that is closed, so that no
// file the program opens later (the window system's connection, say) takes the place of its
// standard output; and makes a write to a pipe whose reader has gone fail with an error instead
// of ending the process. Called first thing in main, before anything opens a file.
void PrepareStandardStreams();

// The folder of an executable path: the path cut at its last "/" ("\" too on Windows, where the
// folder is given with "/"). A root keeps its "/": "/", and on Windows "C:/" and
// "//server/share/". An empty text when the path holds no separator.
std::string FolderOf(const std::string& executablePath);

// The folder that holds the running executable, as FolderOf gives it; empty when the system does
// not tell the executable's path.
std::string ExecutableFolder();

// Makes the folder that holds the running executable the current directory.
// False when the executable's path cannot be had or the folder cannot be entered.
bool EnterExecutableFolder();

// Writes the text, then CR LF, to standard output, and never waits for it. Lines wait, in order,
// in a buffer of kLineBufferBytes that a thread of its own writes out as the reader takes them
// (on Linux a line that the output takes at once is out before the call returns). A line that
// does not fit whole in the buffer's free room is dropped whole; once the output has failed (a
// pipe whose reader has gone) every line is dropped. Nothing is reported either way. When the
// process ends (exit, a return from main, QuickExit), the lines still waiting go out as far as
// the output takes them without holding up the end for more than a second.
void WriteLine(const std::string& text);
inline constexpr std::size_t kLineBufferBytes = 256 * 1024;
// Bytes of lines still waiting for standard output to take them (for tests and diagnostics).
std::size_t LineBytesWaiting();

// Registers a hook that QuickExit runs; every facility's end-of-process clean-up goes through
// here. Hooks run the last registered first. Safe from any thread. Gives 0, or -1 when no more
// hooks can be registered (32 at least).
int AtQuickExit(void (*hook)());
// Runs the registered hooks and ends the process with that status at once: no destructors of
// static objects, no flushing of C streams (which would wait for ever on one that a stalled
// thread holds).
[[noreturn]] void QuickExit(int status);

}  // namespace process
