/*
 * Reads whole regular files into memory and describes a file by device, inode, size and
 * modification time, so that a changed file can be told from the one read before. One function
 * takes that identity from the path alone, the other from the descriptor it reads through.
 */
#include "audio/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "audio/decode.h"

namespace audio {
namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<FileIdentity> IdentifyRegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityOf(st);
}

std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path,
                                                         FileIdentity* identity) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the S_ISREG test
  // could turn it down.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  struct stat st {};
  // Asking the descriptor, not the path, ties these checks to the file being read even if the path
  // is replaced meanwhile. The size is bounded before it is used to allocate.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
      // A read may return less than asked: for 100 bytes, 60 and then 40 take two rounds.
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;  // the file shrank meanwhile: what was there is the content
      got += static_cast<std::size_t>(n);
    }
    if (!failed) {
      bytes.resize(got);
      result = std::move(bytes);
      if (identity) *identity = IdentityOf(st);
    }
  }
  close(fd);
  return result;
}

}  // namespace audio
