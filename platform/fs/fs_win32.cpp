// The file-system facility on Windows. Paths are UTF-8 text with "/" separators; every "\"
// handed in is read as "/". Names match the way the system matches them: without regard to case.
#include <windows.h>

#include <vector>

#include "fs/fs.h"
#include "text/utf16_win32.h"

namespace fs {
namespace {

std::string Slashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// A root keeps its separator: "/", "C:/", and "//server/share/" (a share has no parent to cut to).
bool IsRoot(const std::string& path) {
  if (path == "/") return true;
  if (path.size() == 3 && path[1] == ':' && path[2] == '/') return true;
  if (path.size() < 6 || path.compare(0, 2, "//") != 0 || path.back() != '/') return false;
  const auto cut = path.find('/', 2);  // between the server and the share
  return cut > 2 && cut + 2 < path.size() && path.find('/', cut + 1) == path.size() - 1;
}

std::string DropTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/' && !IsRoot(path)) path.pop_back();
  return path;
}

}  // namespace

std::string CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return "/";
  std::vector<wchar_t> buf(needed);
  const DWORD n = GetCurrentDirectoryW(needed, buf.data());
  if (n == 0 || n >= needed) return "/";
  const std::string dir = DropTrailingSlashes(Slashes(text::Utf8(buf.data(), n)));
  return dir.empty() ? "/" : dir;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(text::Utf16(Slashes(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct Directory {
  HANDLE handle;
  WIN32_FIND_DATAW first;
  bool firstPending;
  bool finished;
};

Directory* OpenDirectory(const std::string& path) {
  const std::string p = DropTrailingSlashes(Slashes(path));
  if (!IsFolder(p)) return nullptr;
  const std::wstring wide = text::Utf16(p);
  auto* dir = new Directory{INVALID_HANDLE_VALUE, {}, false, false};
  const std::wstring pattern = wide + (p.back() == '/' ? L"*" : L"/*");
  dir->handle = FindFirstFileW(pattern.c_str(), &dir->first);
  // A folder whose entries cannot be read lists nothing.
  dir->firstPending = dir->handle != INVALID_HANDLE_VALUE;
  dir->finished = !dir->firstPending;
  return dir;
}

std::string NextEntry(Directory* dir) {
  if (dir == nullptr || dir->finished) return {};
  WIN32_FIND_DATAW data;
  if (dir->firstPending) {
    data = dir->first;
    dir->firstPending = false;
  } else if (!FindNextFileW(dir->handle, &data)) {
    dir->finished = true;
    return {};
  }
  return text::Utf8(data.cFileName, wcslen(data.cFileName));
}

void CloseDirectory(Directory* dir) {
  if (dir == nullptr) return;
  if (dir->handle != INVALID_HANDLE_VALUE) FindClose(dir->handle);
  delete dir;
}

}  // namespace fs
