// The running executable's folder on Linux, from /proc/self/exe.
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "process/process.h"

namespace process {

std::string FolderOf(const std::string& executablePath) {
  const auto cut = executablePath.rfind('/');
  if (cut == std::string::npos) return {};
  // Cutting "/tool" at 0 would leave an empty text, which EnterExecutableFolder takes for failure.
  if (cut == 0) return "/";
  return executablePath.substr(0, cut);
}

std::string ExecutableFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink writes no closing NUL, so the path's length comes from n; a longer path would be cut
  // without an error.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return FolderOf(std::string(buf.data(), static_cast<size_t>(n)));
}

bool EnterExecutableFolder() {
  const std::string folder = ExecutableFolder();
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

}  // namespace process
