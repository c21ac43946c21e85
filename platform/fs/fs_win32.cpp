// The file-system facility on Windows. Paths are UTF-8 text with "/" separators; every "\"
// handed in is read as "/". Names match the way the system matches them: without regard to case.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <vector>

#include "fs/fs.h"
#include "fs/utf16_win32.h"

namespace fs {
namespace {

std::string Slashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// A root keeps its separator: "/", "C:/", and "//server/share" (a share has no parent to cut to).
bool IsRoot(const std::string& path) {
  if (path == "/") return true;
  if (path.size() == 3 && path[1] == ':' && path[2] == '/') return true;
  return false;
}

std::string DropTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/' && !IsRoot(path)) path.pop_back();
  return path;
}

}  // namespace

std::string FolderOf(const std::string& executablePath) {
  const std::string path = Slashes(executablePath);
  const auto cut = path.rfind('/');
  if (cut == std::string::npos) return {};
  std::string folder = path.substr(0, cut);
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) folder += '/';
  return folder;
}

bool EnterExecutableFolder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return false;
    if (n < buf.size()) {
      const std::string folder = FolderOf(Utf8(buf.data(), n));
      return !folder.empty() && SetCurrentDirectoryW(Utf16(folder).c_str()) != 0;
    }
    if (buf.size() >= 32768) return false;
    buf.resize(buf.size() * 2);
  }
}

std::string CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return "/";
  std::vector<wchar_t> buf(needed);
  const DWORD n = GetCurrentDirectoryW(needed, buf.data());
  if (n == 0 || n >= needed) return "/";
  const std::string dir = DropTrailingSlashes(Slashes(Utf8(buf.data(), n)));
  return dir.empty() ? "/" : dir;
}

struct Directory {
  HANDLE handle;
  WIN32_FIND_DATAW first;
  bool firstPending;
  bool finished;
};

Directory* OpenDirectory(const std::string& path) {
  const std::string p = DropTrailingSlashes(Slashes(path));
  const std::wstring wide = Utf16(p);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return nullptr;
  }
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
  return Utf8(data.cFileName, wcslen(data.cFileName));
}

void CloseDirectory(Directory* dir) {
  if (dir == nullptr) return;
  if (dir->handle != INVALID_HANDLE_VALUE) FindClose(dir->handle);
  delete dir;
}

// A Windows program started without standard handles writes nowhere, and a write to a pipe
// whose reader has gone fails with an error rather than ending the process: there is nothing to
// prepare but binary mode, without which the C library would write the line's CR LF as CR CR LF.
void PrepareStandardStreams() { _setmode(_fileno(stdout), _O_BINARY); }

// Written at once, in binary mode (see PrepareStandardStreams). A pipe nobody reads can hold the
// program up here; Windows keeps no line buffer of its own yet.
void WriteLine(const std::string& text) {
  static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
  (void)binary;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fwrite("\r\n", 1, 2, stdout);
  std::fflush(stdout);
}

std::size_t LineBytesWaiting() { return 0; }

}  // namespace fs
