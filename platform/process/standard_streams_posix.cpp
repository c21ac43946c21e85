// The standard descriptors at start-up, and the writes of the line writer on Linux: a line that
// the output takes at once goes out from the program's thread, the rest from the writer thread.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "process/process.h"
#include "process/standard_output.h"

namespace process {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one (those below it are open by now).
    const int opened = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (opened < 0) return;
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    } else {
      fcntl(fd, F_SETFD, 0);  // a standard descriptor stays open across exec, as it would be
    }
  }
  // A write into a pipe without a reader then fails with EPIPE (and the line is dropped) instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

namespace output {
namespace {

constexpr int kOutput = 1;

// A write of at most PIPE_BUF bytes into a pipe that polls writable is taken whole, without
// waiting; so the output is written in pieces no larger.
constexpr std::size_t kPiece = PIPE_BUF;

bool Retry(long result) { return result < 0 && (errno == EINTR || errno == EAGAIN); }

}  // namespace

const bool kCallerWrites = true;

long WriteWithoutWaiting(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd ready{kOutput, POLLOUT, 0};
    const int polled = poll(&ready, 1, 0);
    if (Retry(polled)) continue;
    if (polled == 0) break;  // it would wait
    const ssize_t n = write(kOutput, bytes.data() + done, std::min(bytes.size() - done, kPiece));
    if (Retry(n)) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long WriteWaiting(std::string_view bytes) {
  pollfd ready{kOutput, POLLOUT, 0};
  while (Retry(poll(&ready, 1, -1))) {
  }
  const ssize_t n = write(kOutput, bytes.data(), std::min(bytes.size(), kPiece));
  if (Retry(n)) return 0;
  return n > 0 ? static_cast<long>(n) : -1;
}

}  // namespace output
}  // namespace process
