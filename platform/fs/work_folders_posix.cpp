// Work folders on Linux: the mark is held with an flock, which the system drops with the last
// descriptor of it, so when the process ends however it ends.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/files.h"
#include "fs/fs.h"
#include "fs/work_folder_name.h"
#include "fs/work_folders.h"

namespace fs {

WorkFolder MakeWorkFolder(const std::string& parent, const std::string& prefix) {
  WorkFolder made;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = parent + work::RandomName(prefix);
    const std::string mark = path + work::kMarkSuffix;
    const int fd = open(mark.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      made.error = std::strerror(errno);
      return made;
    }
    // Held, and still the mark of that name: a run clearing abandoned folders may have taken it
    // for one in the moment between its making and its hold.
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
        stat(mark.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    if (mkdir(path.c_str(), 0777) != 0) {
      const int why = errno;
      unlink(mark.c_str());
      close(fd);
      if (why == EEXIST) continue;
      made.error = std::strerror(why);
      return made;
    }
    made.path = path;
    made.mark = mark;
    made.hold = fd;
    return made;
  }
  made.error = "no free name";
  return made;
}

void ReleaseWorkFolder(WorkFolder& folder) {
  if (folder.hold < 0) return;
  unlink(folder.mark.c_str());
  close(static_cast<int>(folder.hold));
  folder.hold = -1;
}

void RemoveWorkFolderNow(const char* path, const char* mark) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // The entries as the system call gives them (readdir may allocate).
    alignas(dirent64) char entries[4096];
    for (long n; (n = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(dir, name, 0);
        at += entry->d_reclen;
      }
    }
    close(dir);
  }
  rmdir(path);
  unlink(mark);
}

std::vector<std::string> RemoveAbandonedWorkFolders(const std::string& parent,
                                                    const std::string& prefix) {
  std::vector<std::string> problems;
  for (const std::string& name : work::FolderNamesIn(parent, prefix)) {
    const std::string path = parent + name, mark = path + work::kMarkSuffix;
    // A mark that cannot be looked at, or that is held: the work of a running process, or of
    // one this run cannot tell about; its folder stays.
    const int fd = open(mark.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) continue;
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    if (KindOf(path).kind != Kind::kNothing) {
      if (const std::string why = RemoveTree(path); !why.empty()) {
        problems.push_back(path + ": " + why);
      }
    }
    if (fd >= 0) {
      unlink(mark.c_str());
      close(fd);
    }
  }
  return problems;
}

}  // namespace fs
