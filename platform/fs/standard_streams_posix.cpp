// The standard descriptors at start-up, and the one line the program writes to standard output
// each time a set is loaded, written so that the output can never hold up the program.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "fs/fs.h"

namespace fs {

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

namespace {

constexpr int kOutput = 1;

// A write of at most PIPE_BUF bytes into a pipe that polls writable is taken whole, without
// waiting; so the output is written in pieces no larger.
constexpr std::size_t kPiece = PIPE_BUF;

// Lines that the output could not take at once, in order, in a ring of kLineBufferBytes.
struct Waiting {
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_ptr<char[]> ring;
  std::size_t head = 0;   // the first waiting byte
  std::size_t count = 0;  // waiting bytes
  bool writing = false;   // the writer thread is writing bytes of the ring
  bool failed = false;    // the output failed: every line from now on is dropped
  bool ending = false;    // the process is ending: the writer thread writes nothing more
  bool started = false;   // the writer thread runs
};

// Never destroyed: the writer thread may still be waiting on it while the process ends.
Waiting& Lines() {
  static Waiting* const waiting = new Waiting;
  return *waiting;
}

bool Retry(ssize_t result) { return result < 0 && (errno == EINTR || errno == EAGAIN); }

// Writes as much of the bytes as the output takes without waiting; -1 when the output failed.
ssize_t WriteWithoutWaiting(const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    pollfd ready{kOutput, POLLOUT, 0};
    const int polled = poll(&ready, 1, 0);
    if (Retry(polled)) continue;
    if (polled == 0) break;  // it would wait
    const ssize_t n = write(kOutput, bytes + done, std::min(size - done, kPiece));
    if (Retry(n)) continue;
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

void Append(Waiting& w, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) w.ring[(w.head + w.count + i) % kLineBufferBytes] = bytes[i];
  w.count += size;
}

void Consume(Waiting& w, std::size_t size) {
  w.head = (w.head + size) % kLineBufferBytes;
  w.count -= size;
}

// Writes the waiting lines out, in order, as the reader takes them.
void Writer() {
  Waiting& w = Lines();
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.changed.wait(lock, [&] { return w.count > 0 || w.ending; });
    if (w.ending) return;
    lock.unlock();
    // Waits for room without holding anything: the program's thread may add lines meanwhile.
    pollfd ready{kOutput, POLLOUT, 0};
    while (Retry(poll(&ready, 1, -1))) {
    }
    lock.lock();
    if (w.ending) return;
    const std::size_t piece = std::min({w.count, kLineBufferBytes - w.head, kPiece});
    const char* from = w.ring.get() + w.head;
    w.writing = true;
    lock.unlock();
    const ssize_t n = write(kOutput, from, piece);
    const int error = errno;
    lock.lock();
    w.writing = false;
    if (n > 0) {
      Consume(w, static_cast<std::size_t>(n));
    } else if (!(n < 0 && (error == EINTR || error == EAGAIN))) {
      w.failed = true;
      w.count = 0;
    }
    w.changed.notify_all();
  }
}

// At the end of the process: what still waits goes out as far as the output takes it at once;
// a reader that has stopped taking lines does not hold up the end. (A piece being written ends
// at once but on an output that takes it only in part, such as a terminal stopped with Ctrl+S:
// that is waited for a second at most.)
void WriteOutAtExit() {
  Waiting& w = Lines();
  std::unique_lock lock(w.mutex);
  const bool idle = w.changed.wait_for(lock, std::chrono::seconds(1), [&] { return !w.writing; });
  w.ending = true;
  w.changed.notify_all();
  if (!idle) return;
  while (w.count > 0 && !w.failed) {
    const std::size_t piece = std::min(w.count, kLineBufferBytes - w.head);
    const ssize_t n = WriteWithoutWaiting(w.ring.get() + w.head, piece);
    if (n <= 0) break;
    Consume(w, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < piece) break;
  }
}

void StartWriter(Waiting& w) {
  w.ring = std::make_unique<char[]>(kLineBufferBytes);
  std::thread(Writer).detach();
  std::atexit(WriteOutAtExit);
  std::at_quick_exit(WriteOutAtExit);
  w.started = true;
}

}  // namespace

void WriteLine(const std::string& text) {
  const std::string line = text + "\r\n";
  Waiting& w = Lines();
  const std::lock_guard lock(w.mutex);
  if (w.failed || w.ending) return;
  // No line is kept in part: one that could not wait whole is not begun (a path is far shorter).
  if (line.size() > kLineBufferBytes) return;
  std::size_t sent = 0;
  if (w.count == 0 && !w.writing) {
    // Nothing waits before this line: it goes out now, as far as the output takes it at once.
    const ssize_t n = WriteWithoutWaiting(line.data(), line.size());
    if (n < 0) {
      w.failed = true;
      return;
    }
    sent = static_cast<std::size_t>(n);
    if (sent == line.size()) return;
  } else if (line.size() > kLineBufferBytes - w.count) {
    return;  // no room for the whole line: dropped
  }
  if (!w.started) StartWriter(w);
  Append(w, line.data() + sent, line.size() - sent);
  w.changed.notify_all();
}

std::size_t LineBytesWaiting() {
  Waiting& w = Lines();
  const std::lock_guard lock(w.mutex);
  return w.count;
}

}  // namespace fs
