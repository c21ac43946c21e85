// Work folders on Windows: the mark is held open without sharing, so that no other process can
// open or delete it until the handle closes, which the system does when the process ends however
// it ends.
#include <windows.h>

#include <set>

#include "fs/files.h"
#include "fs/fs.h"
#include "fs/work_folder_name.h"
#include "fs/work_folders.h"
#include "text/utf16_win32.h"

namespace fs {
namespace {

std::wstring Wide(const std::string& path) {
  std::wstring wide = text::Utf16(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string words = n > 0 ? text::Utf8(buffer, n) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words;
}

}  // namespace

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
  std::set<std::string> names;
  Directory* dir = OpenDirectory(parent);
  for (std::string entry; dir != nullptr && !(entry = NextEntry(dir)).empty();) {
    if (std::string name = work::FolderNameOf(entry, prefix); !name.empty()) names.insert(name);
  }
  CloseDirectory(dir);
  std::vector<std::string> problems;
  for (const std::string& name : names) {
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
