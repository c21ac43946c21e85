#pragma once
// What each system gives the line writer (line_writer.cpp): the writes to standard output.
// standard_streams_posix.cpp and standard_streams_win32.cpp hold them.
#include <string_view>

namespace process::output {

// Whether the thread that writes a line may write it itself when the output takes it at once
// (Linux: a pipe polls writable). Where not, every line goes out through the writer thread.
extern const bool kCallerWrites;

// Writes as much of the bytes as the output takes without waiting: how many; -1 when the output
// failed. Only called where kCallerWrites.
long WriteWithoutWaiting(std::string_view bytes);

// On the writer thread: waits, for as long as it takes, until the output takes the first of the
// bytes, and writes as many as it takes: how many, 0 to try again, -1 when the output failed.
long WriteWaiting(std::string_view bytes);

}  // namespace process::output
