// The one line the program writes to standard output each time a set is loaded, written so that
// the output can never hold up the program: the rules are here, the writes in each system's file.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "process/line_ring.h"
#include "process/process.h"
#include "process/standard_output.h"

namespace process {
namespace {

struct Waiting {
  std::mutex mutex;
  std::condition_variable changed;
  LineRing ring{kLineBufferBytes};  // lines that the output could not take at once, in order
  bool writing = false;  // the writer thread is writing bytes of the ring
  bool failed = false;   // the output failed: every line from now on is dropped
  bool ending = false;   // the process is ending: the writer thread writes nothing more
  bool started = false;  // the writer thread runs
};

// Never destroyed: the writer thread may still be waiting on it while the process ends.
Waiting& Lines() {
  static Waiting* const waiting = new Waiting;
  return *waiting;
}

// Writes the waiting lines out, in order, as the reader takes them. Nothing is held while it
// waits for the output: the program's thread may add lines meanwhile.
void Writer() {
  Waiting& w = Lines();
  std::unique_lock lock(w.mutex);
  for (;;) {
    w.changed.wait(lock, [&] { return w.ring.Size() > 0 || w.ending; });
    if (w.ending) return;
    // The front piece stays where it is while the lock is let go: only this thread consumes, and
    // appending never moves waiting bytes.
    const std::string_view piece = w.ring.Front();
    w.writing = true;
    lock.unlock();
    const long n = output::WriteWaiting(piece);
    lock.lock();
    w.writing = false;
    if (n > 0) {
      w.ring.Consume(static_cast<std::size_t>(n));
    } else if (n < 0) {
      w.failed = true;
      w.ring.Clear();
    }
    w.changed.notify_all();
  }
}

// At the end of the process: what still waits goes out as far as the output takes it; a reader
// that has stopped taking lines holds up the end a second at most. Where the program's thread
// may write, the end waits only for a piece being written (which ends at once but on an output
// that takes it in part, such as a terminal stopped with Ctrl+S) and then writes what the output
// takes without waiting; elsewhere it waits for the writer thread to write everything out.
void WriteOutAtExit() {
  Waiting& w = Lines();
  std::unique_lock lock(w.mutex);
  const bool idle = w.changed.wait_for(lock, std::chrono::seconds(1), [&] {
    return !w.writing && (output::kCallerWrites || w.ring.Size() == 0 || w.failed);
  });
  w.ending = true;
  w.changed.notify_all();
  if (!idle || !output::kCallerWrites) return;
  while (w.ring.Size() > 0 && !w.failed) {
    const std::string_view piece = w.ring.Front();
    const long n = output::WriteWithoutWaiting(piece);
    if (n <= 0) break;
    w.ring.Consume(static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < piece.size()) break;
  }
}

void StartWriter(Waiting& w) {
  std::thread(Writer).detach();
  std::atexit(WriteOutAtExit);
  AtQuickExit(WriteOutAtExit);
  w.started = true;
}

}  // namespace

void WriteLine(const std::string& text) {
  const std::string line = text + "\r\n";
  Waiting& w = Lines();
  const std::lock_guard lock(w.mutex);
  if (w.failed || w.ending) return;
  if (line.size() > w.ring.Capacity()) return;  // could never wait whole
  std::string_view rest = line;
  if (output::kCallerWrites && w.ring.Size() == 0 && !w.writing) {
    // Nothing waits before this line: it goes out now, as far as the output takes it at once.
    const long n = output::WriteWithoutWaiting(rest);
    if (n < 0) {
      w.failed = true;
      return;
    }
    if (static_cast<std::size_t>(n) == rest.size()) return;
    // Begun: the rest waits, and fits, since nothing else does.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // No line is kept in part: one that cannot wait whole is dropped whole (a path is far shorter).
  if (rest.size() == line.size() && rest.size() > w.ring.Room()) return;
  if (!w.started) StartWriter(w);
  w.ring.Append(rest);
  w.changed.notify_all();
}

std::size_t LineBytesWaiting() {
  Waiting& w = Lines();
  const std::lock_guard lock(w.mutex);
  return w.ring.Size();
}

}  // namespace process
