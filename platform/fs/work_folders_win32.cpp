// Work folders on Windows: the mark is held open without sharing, so that no other process can
// open or delete it until the handle closes, which the system does when the process ends however
// it ends.
#include <windows.h>


#include "fs/files.h"
#include "fs/fs.h"
#include "fs/system_text_win32.h"
#include "fs/work_folder_name.h"
#include "fs/work_folders.h"

namespace fs {
using win32::ErrorText;
using win32::Wide;

WorkFolder MakeWorkFolder(const std::string& parent, const std::string& prefix) {
  WorkFolder made;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = parent + work::RandomName(prefix);
    const std::string mark = path + work::kMarkSuffix;
    const HANDLE h = CreateFileW(Wide(mark).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      made.error = ErrorText(code);
      return made;
    }
    if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(h);
      DeleteFileW(Wide(mark).c_str());
      if (code == ERROR_ALREADY_EXISTS) continue;
      made.error = ErrorText(code);
      return made;
    }
    made.path = path;
    made.mark = mark;
    made.hold = reinterpret_cast<std::intptr_t>(h);
    return made;
  }
  made.error = "no free name";
  return made;
}

void ReleaseWorkFolder(WorkFolder& folder) {
  if (folder.hold == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(folder.hold));
  DeleteFileW(Wide(folder.mark).c_str());
  folder.hold = -1;
}

void RemoveWorkFolderNow(const char* path, const char* mark) {
  RemoveTree(path);
  DeleteFileW(Wide(mark).c_str());  // held by this process until it ends: left for the next run
}

std::vector<std::string> RemoveAbandonedWorkFolders(const std::string& parent,
                                                    const std::string& prefix) {
  std::vector<std::string> problems;
  for (const std::string& name : work::FolderNamesIn(parent, prefix)) {
    const std::string path = parent + name, mark = path + work::kMarkSuffix;
    // A mark that cannot be deleted is held (or going with its process's end): its folder stays.
    if (!DeleteFileW(Wide(mark).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) continue;
    if (KindOf(path).kind != Kind::kNothing) {
      if (const std::string why = RemoveTree(path); !why.empty()) {
        problems.push_back(path + ": " + why);
      }
    }
  }
  return problems;
}

}  // namespace fs
