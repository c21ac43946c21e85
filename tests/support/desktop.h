#pragma once
// Test helpers for driving the real executables: temporary folders laid out like an installed
// program, child processes with captured output, and the X server through xdotool, xwininfo,
// xprop and ImageMagick.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The folder the test executables were built into (executables and demo sets).
std::string BuildBinDir();
// Copies an executable of the build into `folder` (the program looks for its sets beside it).
std::string CopyExecutable(const std::string& name, const std::string& folder);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
void MakeDir(const std::string& path);

// A started program. Its standard output (and standard error, when asked) go to files.
struct Child {
  pid_t pid = -1;
  std::string stdoutPath;
  std::string stderrPath;
  std::string Stdout() const { return ReadFile(stdoutPath); }
  std::string Stderr() const { return ReadFile(stderrPath); }
};

// What a child's standard descriptors 0, 1 and 2 are: kDefault (/dev/null for input, the output
// files for output and error), kClosed, or a descriptor of this process handed on.
inline constexpr int kDefault = -1, kClosed = -2;
struct StandardStreams {
  int in = kDefault, out = kDefault, err = kDefault;
};

// Starts `executable` with `args` in `cwd`, with `env` added to (or, for an empty value,
// removed from) the environment. Output files live in `outputDir`.
Child Start(const std::string& executable, const std::vector<std::string>& args,
            const std::string& cwd, const std::string& outputDir,
            const std::map<std::string, std::string>& env = {},
            const StandardStreams& streams = {});
// The exit status, or nothing when the child has not ended within the time. A child ended by a
// signal gives 128 + the signal number.
std::optional<int> WaitExit(Child& child, int timeoutMs);
// Ends a child that is still running (SIGKILL) and reaps it.
void Kill(Child& child);

// Everything this process writes to its standard output while `run` runs, byte for byte.
std::string StdoutOf(const std::function<void()>& run);

// Runs a shell command and gives its standard output (trailing newline removed).
std::string Shell(const std::string& command);

// X windows. Ids are X window ids.
// The first visible window of `pid` whose title is `title`, waiting up to `timeoutMs`.
std::optional<unsigned long> FindWindow(pid_t pid, const std::string& title, int timeoutMs = 5000);
std::string WindowTitle(unsigned long id);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The client area in root coordinates.
Rect ClientRect(unsigned long id);
// The frame's extents (left, right, top, bottom) as the window manager reports them.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<Frame> FrameExtents(unsigned long id);

// The open list of a drop-down: a visible window of `pid` other than `main`, waiting up to
// `timeoutMs` for it to show.
std::optional<Rect> OpenPopup(pid_t pid, unsigned long main, int timeoutMs = 3000);

// Gives the window the keyboard focus, then types keys (xdotool key syntax, e.g. "alt+F4").
void Keys(unsigned long id, const std::string& keys);
// Clicks the left mouse button at a point of the window's client area.
void Click(unsigned long id, int x, int y);

// A screenshot of the whole screen as 8-bit RGB.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t Pixel(int x, int y) const;  // 0xRRGGBB
};
Screenshot TakeScreenshot();

// Polls `condition` every 20 ms until it holds or the time runs out.
template <typename F>
bool WaitFor(F condition, int timeoutMs);
void SleepMs(int ms);

}  // namespace desktop

template <typename F>
bool desktop::WaitFor(F condition, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (condition()) return true;
    SleepMs(20);
  }
  return condition();
}
