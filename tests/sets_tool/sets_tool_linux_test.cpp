// btrx-drums-sets on Linux: the colour of a terminal, the signals that interrupt it, and what a
// make that was killed leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "fixtures.h"
#include "make_set.h"

namespace {

using namespace setsfixtures;

// The arguments of a make of six pads from one long input, slow enough that a signal comes while
// the conversions are under way.
std::vector<std::string> SlowMake(const std::string& dir, const std::string& name,
                                  const std::string& sets) {
  const std::string input = dir + "/long.flac";
  if (!IsFile(input)) {
    WriteWithLibsndfile(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2,
                        Tone(440, 48000, 2, 20000));
  }
  std::vector<std::string> args = {"make", name, "--sets", sets};
  for (const char* pad : {"blue", "green", "red", "yellow", "orange", "bass"}) {
    args.push_back(std::string("--") + pad);
    args.push_back(input);
  }
  return args;
}

// Waits for `sign`, for at most a minute (a bound that only ends a test already failing).
template <typename Sign>
bool WaitFor(Sign sign) {
  for (int i = 0; i < 60000 && !sign(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return sign();
}

// The tool's work folders in `folder`, and their marks: the entries named as its temporary
// folders are.
std::set<std::string> WorkFolders(const std::string& folder) {
  std::set<std::string> found;
  for (const std::string& e : Entries(folder)) {
    if (e.rfind(".btrx-drums-sets-", 0) == 0) found.insert(e);
  }
  return found;
}

// On a terminal (here a pseudo-terminal made by script(1)) the verdict words are coloured.
TEST(Check, ColourOnlyOnATerminal) {
  TempFolder dir;
  MakeGoodSet(dir.path() + "/Kit");
  WriteFile(dir.path() + "/Kit/red.wav", "");
  const std::string tty = desktop::Shell("script -qec '" + desktop::BuildBinDir() +
                                         "/btrx-drums-sets check " + dir.path() +
                                         "/Kit' /dev/null");
  EXPECT_NE(tty.find("blue (button 0): \x1b[32mplays\x1b[0m: WAV"), std::string::npos) << tty;
  EXPECT_NE(tty.find("red (button 2): \x1b[31msilent\x1b[0m: empty file"), std::string::npos);
  const ToolRun piped = SetsTool({"check", dir.path() + "/Kit"});
  EXPECT_NE(piped.out.find("blue (button 0): plays: WAV"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

// Ctrl+C, a closed terminal or kill while a set is being made: the tool stops, says so, ends with
// the signal's status, and leaves nothing behind.
TEST(Make, StoppedBySignalLeavesNothingInTheSetsFolder) {
  TempFolder dir;
  // Long enough that the six conversions are still under way when the signal comes.
  const std::string input = dir.path() + "/long.flac";
  WriteWithLibsndfile(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2,
                      Tone(440, 48000, 2, 20000));
  const std::string sets = dir.path() + "/sets";
  MakeGoodSet(sets + "/Old");
  std::vector<std::string> args = {"make", "New", "--sets", sets};
  for (const char* pad : {"blue", "green", "red", "yellow", "orange", "bass"}) {
    args.push_back(std::string("--") + pad);
    args.push_back(input);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempFolder out;
    desktop::Child child =
        desktop::Start(desktop::BuildBinDir() + "/btrx-drums-sets", args, ".", out.path());
    // The temporary folder shows that the making has begun.
    ASSERT_TRUE(WaitFor([&] { return !WorkFolders(dir.path()).empty(); }));
    kill(child.pid, signal);
    const auto status = desktop::WaitExit(child, 60000);
    if (!status) desktop::Kill(child);
    EXPECT_EQ(status, std::optional<int>(128 + signal));
    EXPECT_NE(child.Stderr().find("interrupted"), std::string::npos) << child.Stderr();
    EXPECT_EQ(Entries(sets), std::set<std::string>{"Old"});
    EXPECT_EQ(WorkFolders(dir.path()), std::set<std::string>{});
  }
}

// A make killed outright (no chance to clean up) leaves nothing in the sets folder, where the
// player would list it as a set; the next make removes what it left. Two makes at once never
// remove each other's work.
TEST(Make, KilledLeavesNothingThePlayerListsAndTheNextMakeRemovesIt) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets";
  MakeGoodSet(sets + "/Old");
  TempFolder out;
  desktop::Child killed = desktop::Start(desktop::BuildBinDir() + "/btrx-drums-sets",
                                         SlowMake(dir.path(), "New", sets), ".", out.path());
  // Its temporary folder, wherever it is made, shows that the making has begun.
  ASSERT_TRUE(
      WaitFor([&] { return !WorkFolders(sets).empty() || !WorkFolders(dir.path()).empty(); }));
  kill(killed.pid, SIGKILL);
  EXPECT_EQ(desktop::WaitExit(killed, 60000), std::optional<int>(128 + SIGKILL));
  EXPECT_EQ(Entries(sets), std::set<std::string>{"Old"});

  // A slow make under way (stopped) while a quick one runs and ends: the quick one removes what
  // the killed one left, not the work of the slow one, which then ends with its set made.
  desktop::Child slow = desktop::Start(desktop::BuildBinDir() + "/btrx-drums-sets",
                                       SlowMake(dir.path(), "Slow", sets), ".", out.path());
  const std::set<std::string> left = WorkFolders(dir.path());
  std::set<std::string> slowWork;
  const bool begun = WaitFor([&] {
    for (const std::string& e : WorkFolders(dir.path())) {
      if (!left.count(e) && IsFolder(dir.path() + "/" + e)) slowWork = {e, e + ".lock"};
    }
    return !slowWork.empty();
  });
  if (!begun) desktop::Kill(slow);
  ASSERT_TRUE(begun);
  kill(slow.pid, SIGSTOP);  // held under way while the quick one runs
  const std::string input = dir.path() + "/snare.wav";
  WriteWithLibsndfile(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, Tone(440, 44100, 1, 100));
  const ToolRun quick = SetsTool({"make", "Quick", "--red", input, "--sets", sets});
  EXPECT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.err, "");
  EXPECT_EQ(WorkFolders(dir.path()), slowWork);
  kill(slow.pid, SIGCONT);
  const auto status = desktop::WaitExit(slow, 60000);
  if (!status) desktop::Kill(slow);
  EXPECT_EQ(status, std::optional<int>(0)) << slow.Stderr();
  EXPECT_EQ(Entries(sets), (std::set<std::string>{"Old", "Quick", "Slow"}));
  EXPECT_EQ(WorkFolders(dir.path()), std::set<std::string>{});
}

// A stream for the tool's report that raises a signal in this process as soon as a text has been
// written to it: an interruption at a known step of a make run in this process.
class SignalAt : public std::streambuf {
 public:
  SignalAt(std::string text, int signal) : text_(std::move(text)), signal_(signal) {}
  const std::string& written() const { return written_; }

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char one = static_cast<char>(c);
    xsputn(&one, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    written_.append(s, static_cast<std::size_t>(n));
    if (!raised_ && written_.find(text_) != std::string::npos) {
      raised_ = true;
      raise(signal_);
    }
    return n;
  }

 private:
  std::string text_, written_;
  int signal_;
  bool raised_ = false;
};

// An interruption after the conversions: the set is either not there, or in place and said so;
// either way the status is the signal's (128 + its number), never 0.
TEST(Make, InterruptedAfterTheConversionsSaysWhatBecameOfTheSet) {
  struct Case {
    const char* at;  // the text after which the signal comes
    int signal;
    bool made;
  };
  const Case cases[] = {
      {"red.wav <- ", SIGINT, false},          // the last voice converted, before the move
      {"made: ", SIGTERM, true},               // moved into place, before the check
      {"New: red (button 2): ", SIGHUP, true},  // during the check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    TempFolder dir;
    const std::string sets = dir.path() + "/sets", input = dir.path() + "/snare.wav";
    MakeFolder(sets);
    WriteWithLibsndfile(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                        Tone(440, 44100, 1, 100));
    SignalAt buffer(c.at, c.signal);
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status =
        setstool::RunMake({"New", "--red", input, "--sets", sets}, setstool::Report{out}, err);
    EXPECT_EQ(status, 128 + c.signal) << buffer.written() << err.str();
    EXPECT_EQ(Entries(sets), c.made ? std::set<std::string>{"New"} : std::set<std::string>{});
    EXPECT_EQ(buffer.written().find("made: New") != std::string::npos, c.made);
    EXPECT_NE(err.str().find(c.made ? "interrupted; the set is made" : "interrupted; no set made"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(WorkFolders(dir.path()), std::set<std::string>{});
  }
}

// A second interruption during the conversions ends the tool before it takes up its work again,
// and takes its temporary folder with it. (The tool is stopped while both signals are sent, so
// that they come one after the other, before it goes on.)
TEST(Make, SecondInterruptionEndsTheToolAndRemovesItsWork) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets";
  MakeFolder(sets);
  TempFolder out;
  desktop::Child child = desktop::Start(desktop::BuildBinDir() + "/btrx-drums-sets",
                                        SlowMake(dir.path(), "New", sets), ".", out.path());
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& e : WorkFolders(dir.path())) {
      if (IsFile(dir.path() + "/" + e + "/blue.wav")) return true;
    }
    return false;
  }));
  kill(child.pid, SIGSTOP);
  kill(child.pid, SIGINT);
  kill(child.pid, SIGTERM);
  kill(child.pid, SIGCONT);
  const auto status = desktop::WaitExit(child, 60000);
  if (!status) desktop::Kill(child);
  // The status of the one handled second, in the order the system hands them over.
  EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << child.Stderr();
  EXPECT_EQ(WorkFolders(dir.path()), std::set<std::string>{});
  EXPECT_EQ(Entries(sets), std::set<std::string>{});
}

// Whether `signal` waits, not yet handled, in the process `pid` (its mask in /proc).
bool SignalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ull << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

// A tool stuck in writing its output (a pipe nobody reads) goes on after a first Ctrl+C, which
// only asks it to stop; a second ends it at once.
TEST(Make, SecondCtrlCEndsTheToolAtOnce) {
  TempFolder dir;
  const std::string sets = dir.path() + "/sets", input = dir.path() + "/snare.wav";
  MakeFolder(sets);
  WriteWithLibsndfile(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, Tone(440, 44100, 1, 100));
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  // Filled to the brim, then blocking again: the tool's first write waits for good.
  fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  const std::string page(4096, 'x');
  while (write(pipeEnds[1], page.data(), page.size()) > 0) {
  }
  fcntl(pipeEnds[1], F_SETFL, 0);
  TempFolder out;
  desktop::StandardStreams streams;
  streams.out = pipeEnds[1];
  desktop::Child child = desktop::Start(desktop::BuildBinDir() + "/btrx-drums-sets",
                                        {"make", "New", "--red", input, "--sets", sets}, ".",
                                        out.path(), {}, streams);
  // The set in place: all that is left is the output.
  EXPECT_TRUE(WaitFor([&] { return IsFile(sets + "/New/red.wav"); }));
  kill(child.pid, SIGINT);
  EXPECT_TRUE(WaitFor([&] { return !SignalPending(child.pid, SIGINT); }));
  kill(child.pid, SIGINT);
  const auto status = desktop::WaitExit(child, 30000);
  if (!status) desktop::Kill(child);
  EXPECT_EQ(status, std::optional<int>(128 + SIGINT));
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
