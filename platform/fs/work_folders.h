#pragma once
// Work folders: temporary folders that a program makes its results in before it moves them into
// place, held by the process that made them for as long as it runs, so that a later run can tell
// the work of a live process from what one that was killed left behind, and remove only that.
// Beside each folder lies its mark, a file named as the folder with ".lock" after it, made before
// the folder and removed after it: the process keeps the mark open with a hold the system drops
// when the process ends in any way, kill -9 included (Linux: an flock; Windows: the mark opened
// without sharing). A folder whose mark is missing or not held is abandoned.
#include <cstdint>
#include <string>
#include <vector>

namespace fs {

struct WorkFolder {
  std::string path;          // the folder; empty when it could not be made
  std::string error;         // why not
  std::intptr_t hold = -1;   // the open mark
  std::string mark;          // its path
};

// Makes a folder named `prefix` and six random letters and digits in `parent` (which ends in a
// separator), with its mark, held. The folder is readable as any the user makes.
WorkFolder MakeWorkFolder(const std::string& parent, const std::string& prefix);

// Drops the hold and removes the mark; the folder itself must be gone (moved or removed) first,
// or it is left as abandoned.
void ReleaseWorkFolder(WorkFolder& folder);

// Removes the files in a work folder (not its sub-folders), the folder and its mark, with only the
// system calls a signal handler may make (on Windows, where this runs on a thread of its own, the
// folder's files that another thread holds open stay); what stays is abandoned.
void RemoveWorkFolderNow(const char* path, const char* mark);

// Removes every abandoned work folder named `prefix` and six letters or digits in `parent`, with
// its mark, and every mark without a folder that no process holds; the work of running processes
// stays. Gives one line for each that could not be removed: its path and the system's words.
std::vector<std::string> RemoveAbandonedWorkFolders(const std::string& parent,
                                                    const std::string& prefix);

}  // namespace fs
