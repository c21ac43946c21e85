// The standard handles at start-up, and the writes of the line writer on Windows. A write to a
// pipe cannot be tried without waiting here, so every line goes out from the writer thread, and
// the program's thread only hands it over.
#include <windows.h>

#include <algorithm>
#include <limits>

#include "process/process.h"
#include "process/standard_output.h"

namespace process {

// A Windows program started without standard handles has none to write to (its lines are
// dropped), and a write to a pipe whose reader has gone fails with an error rather than ending
// the process: there is nothing to prepare. Lines are written to the handle itself, past the C
// library's text mode, so their CR LF stays as it is.
void PrepareStandardStreams() {}

namespace output {

const bool kCallerWrites = false;

long WriteWithoutWaiting(std::string_view) { return 0; }

long WriteWaiting(std::string_view bytes) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return -1;
  const DWORD size = static_cast<DWORD>(
      std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
  DWORD written = 0;
  // A handle in blocking mode takes at least some of the bytes or fails; one that took none
  // would only be tried again and again.
  if (!WriteFile(out, bytes.data(), size, &written, nullptr) || written == 0) return -1;
  return static_cast<long>(written);
}

}  // namespace output
}  // namespace process
