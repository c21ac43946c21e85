// Files and folders on Linux.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fs/files.h"

namespace fs {

// Answers questions about paths and creates, moves and removes entries through Linux system calls
// and std::filesystem. The functions share no state, so each answer holds for the moment of its
// call only. Failures come back as values: system calls are explained from errno, which is read
// before another call can change it, and the std::filesystem calls take an error_code instead of
// throwing.
PathKind KindOf(const std::string& path) {
  PathKind k;
  struct stat link {}, target {};
  if (lstat(path.c_str(), &link) != 0) {
    // ENOTDIR means that a part on the way is a file, as in "a/b" where "a" is a file: nothing can
    // exist there, so the default kNothing stands.
    if (errno != ENOENT && errno != ENOTDIR) {
      k.kind = Kind::kUnreachable;
      k.error = std::strerror(errno);
    }
    return k;
  }
  if (stat(path.c_str(), &target) != 0) {
    k.kind = Kind::kLinkToNothing;
    return k;
  }
  if (S_ISREG(target.st_mode)) {
    k.kind = Kind::kFile;
    k.size = static_cast<std::uint64_t>(target.st_size);
  } else {
    k.kind = S_ISDIR(target.st_mode) ? Kind::kFolder : Kind::kOther;
  }
  return k;
}

std::string WhyUnreadable(const std::string& path) {
  // O_NONBLOCK lets the opening of a pipe return at once instead of waiting for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return {};
}

std::string ReadStart(const std::string& path, std::size_t bytes) {
  std::string start;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return start;
  start.resize(bytes);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = read(fd, start.data() + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative count an error, such as EISDIR for a folder;
    // either way the bytes read before it are kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  start.resize(got);
  return start;
}

std::string MakeTemporaryFolder(const std::string& parent, const std::string& prefix,
                                std::string* error) {
  std::string pattern = parent + prefix + "XXXXXX";
  // mkdtemp needs the six X at the end and overwrites them in place, so `pattern` holds the new
  // folder's path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = std::strerror(errno);
    return {};
  }
  // mkdtemp makes it private to the user; a set is a folder like any the user makes.
  const mode_t mask = umask(0);
  umask(mask);
  // The mask can only be read by setting it, hence the two calls above. With a mask of 022 the
  // folder gets 0755.
  chmod(pattern.c_str(), 0777 & ~mask);
  return pattern;
}

std::string RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return ec ? ec.message() : std::string();
}

std::string ParentFolder(const std::string& folder) {
  // "/home/sets/" is cut to "/home/sets" and gives "/home/"; "/sets" gives "/", and a bare "sets"
  // gives "./".
  std::string p = folder;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/" || p.empty()) return {};
  const auto cut = p.rfind('/');
  if (cut == std::string::npos) return "./";
  return p.substr(0, cut + 1);
}

bool SameVolume(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

MoveResult MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {Moved::kDone, {}};
  }
  if (errno == EEXIST) return {Moved::kTargetExists, {}};
  if (errno != EINVAL && errno != ENOSYS) return {Moved::kFailed, std::strerror(errno)};
  // A file system without the exclusive rename: looked at, then renamed.
  struct stat st {};
  // lstat, not stat, so that a link leading nowhere also counts as an existing target.
  if (lstat(to.c_str(), &st) == 0) return {Moved::kTargetExists, {}};
  if (rename(from.c_str(), to.c_str()) == 0) return {Moved::kDone, {}};
  return {Moved::kFailed, std::strerror(errno)};
}

MoveResult Exchange(const std::string& a, const std::string& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
    return {Moved::kDone, {}};
  }
  if (errno == EINVAL || errno == ENOSYS) return {Moved::kUnsupported, {}};
  return {Moved::kFailed, std::strerror(errno)};
}

bool IsInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(path, ec).string();
  if (ec) return false;
  const auto f = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec) return false;
  // The character after the folder's text must be a separator: "/sets/a" is inside "/sets",
  // "/sets2/a" is not, and neither is "/sets" itself.
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool EndsInSeparator(const std::string& path) { return !path.empty() && path.back() == '/'; }

bool SameName(const std::string& a, const std::string& b) { return a == b; }

std::string FolderNameProblem(const std::string&) { return {}; }

}  // namespace fs
