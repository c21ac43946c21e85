#pragma once
// File-system and process-start facility: the current directory, the executable's folder,
// directory listing and the one line the program writes to standard output.
#include <cstddef>
#include <string>

namespace fs {

// The folder of an executable path: the path cut at its last "/"; a root keeps its "/".
// An empty text when the path holds no "/".
std::string FolderOf(const std::string& executablePath);

// Makes the folder that holds the running executable the current directory.
// False when the executable's path cannot be had or the folder cannot be entered.
bool EnterExecutableFolder();

// The current directory as an absolute path with "/" separators and no trailing "/" except at
// the root. Never empty ("/" when the directory cannot be had).
std::string CurrentDirectory();

// An open directory listing. OpenDirectory drops a trailing "/" unless only the root remains;
// it gives nullptr when the path does not exist or is not a directory.
struct Directory;
Directory* OpenDirectory(const std::string& path);
// The next entry's name in the order the file system gives, "." and ".." included; the empty
// text when no entry is left (and for every later call).
std::string NextEntry(Directory* dir);
void CloseDirectory(Directory* dir);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, so that no file
// the program opens later (the window system's connection, say) takes the place of its standard
// output; and makes a write to a pipe whose reader has gone fail with an error instead of ending
// the process. Called first thing in main, before anything opens a file.
void PrepareStandardStreams();

// Writes the text, then CR LF, to standard output, and never waits for it. When the output takes
// the line at once (a file, a terminal, a pipe with room), it is out before the call returns.
// Otherwise it waits, with the lines after it, in a buffer of kLineBufferBytes that a thread of its
// own writes out in order as the reader takes them. A line that does not fit whole in the buffer's
// free room is dropped whole; once the output has failed (a pipe whose reader has gone) every line
// is dropped. Nothing is reported either way. When the process ends (exit, a return from main,
// quick_exit), the lines still waiting go out as far as the output takes them without waiting.
void WriteLine(const std::string& text);
inline constexpr std::size_t kLineBufferBytes = 256 * 1024;
// Bytes of lines still waiting for standard output to take them (for tests and diagnostics).
std::size_t LineBytesWaiting();

}  // namespace fs
