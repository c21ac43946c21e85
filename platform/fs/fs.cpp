// The file-system facility on Linux.
#include "fs/fs.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace fs {

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX + 1);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer was too small, so it doubles and tries again; with a PATH_MAX of
    // 4096 the sizes run 4097, 8194 and so on to 1048832, the last one tried.
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  // Null stands for a read error as well as the end, so either one ends the listing for good.
  if (entry == nullptr) {
    dir->finished = true;
    return {};
  }
  // The name is copied into the returned string, since a later readdir on this handle may
  // overwrite the entry.
  return entry->d_name;
}

void CloseDirectory(Directory* dir) {
  // Null is accepted, so a caller such as FolderNamesIn can pass on a failed OpenDirectory result
  // unchecked.
  if (dir == nullptr) return;
  closedir(dir->handle);
  delete dir;
}

}  // namespace fs
