// The running executable's folder on Windows. Paths are UTF-8 text with "/" separators; every
// "\" handed in is read as "/".
#include <windows.h>

#include <vector>

#include "process/process.h"
#include "text/utf16_win32.h"

namespace process {
namespace {

// "//server/share": a share's root, spelled without its closing separator.
bool IsShare(const std::string& path) {
  if (path.size() < 5 || path.compare(0, 2, "//") != 0) return false;
  const auto cut = path.find('/', 2);
  return cut != std::string::npos && cut > 2 && cut + 1 < path.size() &&
         path.find('/', cut + 1) == std::string::npos;
}

}  // namespace

std::string FolderOf(const std::string& executablePath) {
  std::string path = executablePath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const auto cut = path.rfind('/');
  if (cut == std::string::npos) return {};
  std::string folder = path.substr(0, cut);
  // A root keeps its separator: cut from "/", "C:/" or "//server/share/", it lacks it.
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':') || IsShare(folder)) folder += '/';
  return folder;
}

std::string ExecutableFolder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return FolderOf(text::Utf8(buf.data(), n));
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

bool EnterExecutableFolder() {
  const std::string folder = ExecutableFolder();
  return !folder.empty() && SetCurrentDirectoryW(text::Utf16(folder).c_str()) != 0;
}

}  // namespace process
