/*
 * Starts programs as child processes and drives and inspects their windows from outside, with
 * helpers for temporary folders, files and captured output. A started child writes to its own
 * numbered files unless given other streams, and is ended by WaitExit or Kill; both reap it and
 * clear its pid, after which further calls do nothing. The window functions run X11 command-line
 * tools through Shell and parse the text they print, so they need those tools and a display.
 * FindWindow polls for a window and yields the id that the title, geometry, key and click
 * functions take.
 */
#include "desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace desktop {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "btrx-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string BuildBinDir() { return BTRX_TEST_BIN_DIR; }

std::string CopyExecutable(const std::string& name, const std::string& folder) {
  const std::string target = folder + "/" + name;
  // copy_file carries the permissions over, so the copy can be executed.
  std::filesystem::copy_file(BuildBinDir() + "/" + name, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

Child Start(const std::string& executable, const std::vector<std::string>& args,
            const std::string& cwd, const std::string& outputDir,
            const std::map<std::string, std::string>& env, const StandardStreams& streams) {
  // Gives each child its own files: the first writes child1.out and child1.err, the second
  // child2.out and child2.err.
  static int serial = 0;
  Child child;
  const std::string stem = outputDir + "/child" + std::to_string(++serial);
  child.stdoutPath = stem + ".out";
  child.stderrPath = stem + ".err";
  std::vector<std::string> argStore{executable};
  argStore.insert(argStore.end(), args.begin(), args.end());

  // Taken before the fork, for the child to compare with.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A child does not outlive its test: when the test process ends without ending it (stopped by
    // a sanitizer, or by the runner's time limit), it is killed too, instead of playing on and
    // loading the machine under the tests after it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test ended before prctl took effect, the death signal would never come; the child
    // then has another parent and gives up here.
    if (getppid() != parent) _exit(126);
    const int out = open(child.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(child.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    const int given[3] = {streams.in, streams.out, streams.err};
    const int fallback[3] = {in, out, err};
    for (int fd = 0; fd < 3; ++fd) {
      // Any other negative value selects the fallback: /dev/null for input, the child's files for
      // output.
      if (given[fd] == kClosed) close(fd);
      else dup2(given[fd] >= 0 ? given[fd] : fallback[fd], fd);
    }
    // A descriptor from 0 to 2 is a standard stream by now, so only the higher ones are spare.
    for (const int opened : fallback) {
      if (opened > 2) close(opened);
    }
    // Comes after the output files are opened, so a relative outputDir is resolved from the test's
    // folder, while a relative executable is resolved from cwd.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [key, value] : env) {
      // An empty value removes the variable, so env cannot set one to the empty string.
      if (value.empty()) unsetenv(key.c_str());
      else setenv(key.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and the stdio buffers inherited
    // from the test, which would otherwise run or be written twice.
    _exit(127);
  }
  child.pid = pid;
  return child;
}

// Returns the exit code, or 128 plus the signal number for a child ended by a signal: SIGKILL, 9,
// gives 137. On a timeout the pid is kept, so the child can still be waited for or killed.
std::optional<int> WaitExit(Child& child, int timeoutMs) {
  if (child.pid <= 0) return std::nullopt;
  for (int waited = 0;; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
      child.pid = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    // Tested after the check, so a timeout of 0 still looks once; 25 looks at about 0, 10, 20 and
    // 30 ms.
    if (waited >= timeoutMs) return std::nullopt;
    SleepMs(10);
  }
}

void Kill(Child& child) {
  if (child.pid <= 0) return;
  kill(child.pid, SIGKILL);
  // Reaps the child, so it does not remain as a zombie. Clearing the pid then keeps a later call
  // from signalling a process that has been given the same number.
  waitpid(child.pid, nullptr, 0);
  child.pid = -1;
}

// Redirects descriptor 1 itself, so direct writes and the output of child processes are caught
// along with printf. The first flush sends earlier text to the real output.
std::string StdoutOf(const std::function<void()>& run) {
  std::fflush(stdout);
  TempDir dir;
  const std::string path = dir.path() + "/stdout";
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = dup(1);
  dup2(file, 1);
  auto restore = [&] {
    // Flushes while descriptor 1 is still the file; afterwards, buffered text from run would go to
    // the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
  };
  try {
    run();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return ReadFile(path);
}

// The exit status is dropped: a command that fails without output gives an empty string. Trailing
// newlines are removed, as in a shell's command substitution.
std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::optional<unsigned long> FindWindow(pid_t pid, const std::string& title, int timeoutMs) {
  std::optional<unsigned long> found;
  WaitFor(
      [&] {
        // Searches afresh on each poll, since the window may appear or get its title late. The
        // title must match exactly.
        std::istringstream ids(Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                     " 2>/dev/null"));
        std::string id;
        while (ids >> id) {
          if (WindowTitle(std::stoul(id)) == title) {
            found = std::stoul(id);
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

std::optional<Rect> OpenPopup(pid_t pid, unsigned long main, int timeoutMs) {
  std::optional<Rect> popup;
  WaitFor(
      [&] {
        std::istringstream ids(
            Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
        for (std::string id; ids >> id;) {
          // The main window belongs to the same process and is found by the same search, so it has
          // to be skipped.
          if (std::stoul(id) == main) continue;
          const Rect r = ClientRect(std::stoul(id));
          if (r.width > 0 && r.height > 0) {
            popup = r;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return popup;
}

std::string WindowTitle(unsigned long id) {
  return Shell("xdotool getwindowname " + std::to_string(id) + " 2>/dev/null");
}

Rect ClientRect(unsigned long id) {
  Rect rect;
  std::istringstream info(Shell("xwininfo -id " + std::to_string(id)));
  std::string line;
  while (std::getline(info, line)) {
    // Takes the number after the label, if this line has it: "Width: 640" gives 640. The match is
    // case-sensitive, so the "Border width:" line does not count as a width.
    auto value = [&](const char* label, int* target) {
      const auto at = line.find(label);
      if (at != std::string::npos) *target = std::stoi(line.substr(at + std::string(label).size()));
    };
    value("Absolute upper-left X:", &rect.x);
    value("Absolute upper-left Y:", &rect.y);
    value("Width:", &rect.width);
    value("Height:", &rect.height);
  }
  return rect;
}

std::optional<Frame> FrameExtents(unsigned long id) {
  const std::string text = Shell("xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS");
  const auto eq = text.find('=');
  // Without the property, xprop prints a message that has no equals sign.
  if (eq == std::string::npos) return std::nullopt;
  Frame frame;
  char comma;
  std::istringstream values(text.substr(eq + 1));
  // The property's order is left, right, top, bottom: "= 1, 1, 24, 1" is a frame with 24 pixels on
  // top.
  if (!(values >> frame.left >> comma >> frame.right >> comma >> frame.top >> comma >> frame.bottom))
    return std::nullopt;
  return frame;
}

void Keys(unsigned long id, const std::string& keys) {
  const std::string wid = std::to_string(id);
  // The keys go to whichever window has the focus, so --sync waits for the focus to change before
  // they are sent.
  Shell("xdotool windowfocus --sync " + wid + " 2>/dev/null; xdotool key " + keys);
}

// x and y count from the window's upper-left corner; button 1 is the left one.
void Click(unsigned long id, int x, int y) {
  Shell("xdotool mousemove --window " + std::to_string(id) + " " + std::to_string(x) + " " +
        std::to_string(y) + " click 1");
}

// Rows are stored top to bottom, three bytes a pixel: at width 100, pixel (2, 1) starts at byte
// 306. The result is 0xRRGGBB. Nothing checks the range, so x and y must lie within the picture.
std::uint32_t Screenshot::Pixel(int x, int y) const {
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return static_cast<std::uint32_t>(rgb[at]) << 16 | rgb[at + 1] << 8 | rgb[at + 2];
}

Screenshot TakeScreenshot() {
  // ImageMagick's own import, by its full path: another "convert" may come first on PATH.
  TempDir dir;
  const std::string file = dir.path() + "/screen.rgb";
  Screenshot shot;
  Shell("/usr/bin/import -window root -depth 8 rgb:" + file);
  // Raw RGB data has no header, so the size has to be asked of the display.
  const std::string size = Shell("xdpyinfo | awk '/dimensions:/ {print $2}'");
  if (std::sscanf(size.c_str(), "%dx%d", &shot.width, &shot.height) != 2) return shot;
  const std::string bytes = ReadFile(file);
  shot.rgb.assign(bytes.begin(), bytes.end());
  // A failed or partial capture gives an empty Screenshot: 1920x1080 has to be exactly 6220800
  // bytes.
  if (shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3) shot = {};
  return shot;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace desktop
