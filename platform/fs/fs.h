#pragma once
// File-system facility: the current directory, what a path names, and directory listing.
#include <string>

namespace fs {

// The current directory as an absolute path with "/" separators and no trailing "/" except at
// the root. Never empty ("/" when the directory cannot be had).
std::string CurrentDirectory();

// Whether the path names a folder (a link to one included).
bool IsFolder(const std::string& path);

// An open directory listing. OpenDirectory drops a trailing "/" unless only the root remains;
// it gives nullptr when the path does not exist or is not a directory.
struct Directory;
Directory* OpenDirectory(const std::string& path);
// The next entry's name in the order the file system gives, "." and ".." included; the empty
// text when no entry is left (and for every later call).
std::string NextEntry(Directory* dir);
void CloseDirectory(Directory* dir);

}  // namespace fs
