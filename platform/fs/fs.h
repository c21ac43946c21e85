#pragma once
// File-system and process-start facility: the current directory, the executable's folder,
// directory listing and the one line the program writes to standard output.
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

// Writes the text, then CR LF, to standard output and flushes it before returning.
void WriteLine(const std::string& text);

}  // namespace fs
