#include "fs/fs.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace fs {

std::string FolderOf(const std::string& executablePath) {
  const auto cut = executablePath.rfind('/');
  if (cut == std::string::npos) return {};
  if (cut == 0) return "/";
  return executablePath.substr(0, cut);
}

bool EnterExecutableFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return false;
  const std::string folder = FolderOf(std::string(buf.data(), static_cast<size_t>(n)));
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX + 1);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

struct Directory {
  DIR* handle;
  bool finished;
};

Directory* OpenDirectory(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  DIR* handle = opendir(p.c_str());
  if (handle == nullptr) return nullptr;
  return new Directory{handle, false};
}

std::string NextEntry(Directory* dir) {
  if (dir == nullptr || dir->finished) return {};
  const dirent* entry = readdir(dir->handle);
  if (entry == nullptr) {
    dir->finished = true;
    return {};
  }
  return entry->d_name;
}

void CloseDirectory(Directory* dir) {
  if (dir == nullptr) return;
  closedir(dir->handle);
  delete dir;
}

}  // namespace fs
