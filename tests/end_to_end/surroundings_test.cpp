// The player in hostile surroundings, as a user meets them: standard streams closed at start,
// standard output into a pipe whose reader is gone or never reads, an audio output that takes
// nothing, the X server going away while a long voice sounds, and a flood of input before Alt+F4.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "sound_writer.h"
#include "step_kit.h"

namespace {

using desktop::Child;

// A pipe whose ends are not handed on to children unless given as a standard stream.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  // Everything in the pipe now, without waiting.
  std::string Drain() const {
    std::string all;
    fcntl(read, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) all.append(buffer, std::size_t(n));
    return all;
  }
};

// A folder laid out like an installed player (the virtual kit), with sets made by the test.
class Surroundings : public testing::Test {
 protected:
  void SetUp() override { exe_ = desktop::CopyExecutable("btrx-drums-virtual", dir_.path()); }
  void TearDown() override { desktop::Kill(child_); }

  std::string AddSet(const std::string& name) {
    const std::string folder = dir_.path() + "/sets/" + name;
    desktop::MakeDir(folder);
    return folder;
  }
  void Start(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
             const desktop::StandardStreams& streams = {}) {
    if (!env.count("SDL_AUDIODRIVER")) env["SDL_AUDIODRIVER"] = "dummy";
    std::vector<std::string> all{"--controller", "Test Kit"};
    all.insert(all.end(), args.begin(), args.end());
    child_ = desktop::Start(exe_, all, out_.path(), out_.path(), env, streams);
  }
  // Started to be driven step by step (kit_.Send): the lines are acted on once it is up.
  void StartSteps(std::map<std::string, std::string> env = {},
                  const desktop::StandardStreams& streams = {}) {
    if (!env.count("SDL_AUDIODRIVER")) env["SDL_AUDIODRIVER"] = "dummy";
    kit_.Start(exe_, {"--controller", "Test Kit"}, out_.path(), out_.path(), env, streams);
  }
  unsigned long Window() {
    const auto id = desktop::FindWindow(child_.pid, "BTRX Drums", 10000);
    if (!id) ADD_FAILURE() << "no window; standard error: " << child_.Stderr();
    return id.value_or(0);
  }
  // Closes the window as the user does, and gives the exit status.
  std::optional<int> CloseWithAltF4(unsigned long window) {
    desktop::Keys(window, "alt+F4");
    return desktop::WaitExit(child_, 10000);
  }

  desktop::TempDir dir_, out_;
  std::string exe_;
  desktop::StepKit kit_;
  Child& child_ = kit_.child;
};

struct ClosedStreams {
  const char* name;
  std::vector<int> closed;
};
void PrintTo(const ClosedStreams& c, std::ostream* os) { *os << c.name; }

class StartedWithClosed : public Surroundings, public testing::WithParamInterface<ClosedStreams> {};

// Whatever the program opens first would otherwise become the closed descriptor, and the set's
// line on standard output would go into it (the window system's connection, a D-Bus socket).
TEST_P(StartedWithClosed, StreamsAreNullAndTheWindowStillCloses) {
  AddSet("Rock");
  desktop::StandardStreams streams;
  for (const int fd : GetParam().closed) (fd == 0 ? streams.in : fd == 1 ? streams.out : streams.err) = desktop::kClosed;
  Start({}, {}, streams);
  const unsigned long window = Window();
  ASSERT_NE(window, 0u);
  for (const int fd : GetParam().closed) {
    const std::string link = "/proc/" + std::to_string(child_.pid) + "/fd/" + std::to_string(fd);
    char target[256] = {};
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    EXPECT_EQ(std::string(target, n > 0 ? std::size_t(n) : 0), "/dev/null") << "descriptor " << fd;
  }
  const auto status = CloseWithAltF4(window);
  ASSERT_TRUE(status) << "still running after Alt+F4";
  EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Player, StartedWithClosed,
                         testing::Values(ClosedStreams{"Output", {1}}, ClosedStreams{"Error", {2}},
                                         ClosedStreams{"AllThree", {0, 1, 2}}),
                         [](const auto& info) { return info.param.name; });

// `btrx-drums | true`: the reader is gone before the first set loads. The lines are dropped and
// the player runs on.
TEST_F(Surroundings, OutputPipeWithoutAReaderDropsTheLines) {
  AddSet("One");
  AddSet("Two");
  Pipe pipe;
  pipe.CloseRead();
  StartSteps({}, {.out = pipe.write});
  pipe.CloseWrite();
  kit_.Send("choose-set 1\nclose");
  const auto status = desktop::WaitExit(child_, 15000);
  ASSERT_TRUE(status) << "still running; standard error: " << child_.Stderr();
  EXPECT_EQ(*status, 0) << "ended by a signal (141 is SIGPIPE)";
}

// `btrx-drums | sleep 1000`: nobody reads, and the pipe (made one page small) is full after a
// few set loads. The loop goes on, so the close request after the last of them is handled; what
// the pipe holds is whole lines. (Each line sent is acted on once the one before has been: every
// choice is loaded.)
TEST_F(Surroundings, OutputPipeNobodyReadsNeverHoldsUpTheLoop) {
  const std::string a(200, 'a'), b(200, 'b');
  AddSet(a);
  AddSet(b);
  Pipe pipe;
  ASSERT_GE(fcntl(pipe.read, F_SETPIPE_SZ, 4096), 4096);
  std::string script;
  for (int i = 0; i < 80; ++i) script += "choose-set " + std::to_string(1 - i % 2) + "\n";
  script += "close\n";
  StartSteps({}, {.out = pipe.write});
  pipe.CloseWrite();
  kit_.Send(script);
  const auto status = desktop::WaitExit(child_, 20000);
  ASSERT_TRUE(status) << "still running: the line into the full pipe held up the loop";
  EXPECT_EQ(*status, 0);

  const std::string got = pipe.Drain();
  const std::string lineA = dir_.path() + "/sets/" + a + "/red.wav\r\n";
  const std::string lineB = dir_.path() + "/sets/" + b + "/red.wav\r\n";
  EXPECT_FALSE(got.empty());
  std::size_t at = 0;
  while (at < got.size()) {
    const bool isA = got.compare(at, lineA.size(), lineA) == 0;
    const bool isB = got.compare(at, lineB.size(), lineB) == 0;
    ASSERT_TRUE(isA || isB) << "not a whole line at byte " << at;
    at += lineA.size();
  }
}

// An audio output that takes nothing (SDL's disk output into a FIFO whose reader never reads):
// closing the window ends the player all the same.
TEST_F(Surroundings, WindowClosesWhileTheAudioOutputIsStalled) {
  const std::string kit = AddSet("Kit");
  std::vector<float> tone(4800);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(0.05 * double(i)));
  soundwriter::WriteFile(kit + "/red.wav", soundwriter::WavBytes(16, 1, 48000, tone));
  const std::string fifo = out_.path() + "/output.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Start({}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", fifo}});
  const unsigned long window = Window();
  // The output has stalled once the FIFO is full.
  const bool full = desktop::WaitFor(
      [&] {
        int waiting = 0;
        return ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= 60000;
      },
      10000);
  EXPECT_TRUE(full) << "the audio output never filled the FIFO";
  ASSERT_NE(window, 0u);
  const auto status = CloseWithAltF4(window);
  close(reader);
  ASSERT_TRUE(status) << "still running after Alt+F4";
  EXPECT_EQ(*status, 0);
}

// A flood of wheel notches over the canvas while the loop is held up (the player stopped, as a
// long set load would hold it), then Alt+F4: more than the queue's 256 events arrive at once, and
// the close request among them is still handled.
TEST_F(Surroundings, CloseRequestAfterAFloodOfInputIsHandled) {
  AddSet("Rock");
  Start({});
  const unsigned long window = Window();
  ASSERT_NE(window, 0u);
  desktop::Shell("xdotool mousemove --sync --window " + std::to_string(window) + " 135 200");
  ASSERT_EQ(kill(child_.pid, SIGSTOP), 0);
  desktop::Shell("xdotool click --repeat 300 --delay 0 4");
  desktop::Keys(window, "alt+F4");
  ASSERT_EQ(kill(child_.pid, SIGCONT), 0);
  const auto status = desktop::WaitExit(child_, 10000);
  ASSERT_TRUE(status) << "still running: the close request was dropped";
  EXPECT_EQ(*status, 0);
}

// An X server of the test's own, on a display number it chooses itself.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);  // clears close-on-exec for the descriptor Xvfb writes its number to
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof number - 1 && (n = read(fds[0], number + got, sizeof number - 1 - got)) > 0;) {
      got += std::size_t(n);
      if (number[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 1) display_ = ":" + std::string(number, got - 1);
  }
  ~OwnXServer() { Kill(); }
  const std::string& Display() const { return display_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The X server goes away while a three-minute voice sounds (its converted samples, 69 MB, are
// mapped on their own): the player ends at once with status 1 and the toolkit's one line on
// standard error, and never with a crash in the audio output.
TEST_F(Surroundings, XServerGoneWhileALongVoiceSoundsEndsWithStatusOne) {
  const std::string kit = AddSet("Long");
  std::vector<float> tone(8000 * 180);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25f * float(std::sin(0.3 * double(i)));
  soundwriter::WriteFile(kit + "/red.wav", soundwriter::WavBytes(16, 1, 8000, tone));
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const std::string output = out_.path() + "/output.raw";
  StartSteps(
      {{"DISPLAY", x.Display()}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", output}});
  kit_.Send("hit 2");
  // The voice sounds once the output holds a sample that is not silence.
  const bool sounding = desktop::WaitFor(
      [&] {
        const std::string raw = desktop::ReadFile(output);
        for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
          float v;
          std::memcpy(&v, raw.data() + i, 4);
          if (v != 0.0f) return true;
        }
        return false;
      },
      15000);
  ASSERT_TRUE(sounding) << "the voice never sounded; standard error: " << child_.Stderr();
  x.Kill();
  const auto status = desktop::WaitExit(child_, 10000);
  ASSERT_TRUE(status) << "still running after the X server went away";
  EXPECT_EQ(*status, 1) << "139 is a crash (SIGSEGV); standard error: " << child_.Stderr();
  EXPECT_NE(child_.Stderr().find("X11"), std::string::npos) << child_.Stderr();
}

}  // namespace
