// btrx-drums-sets on Linux: the colour of a terminal, and the signals that interrupt it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "fixtures.h"

namespace {

using namespace setsfixtures;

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

// Ctrl+C, a closed terminal or kill while a set is being made: the tool stops, says so, and
// leaves nothing in the sets folder, where the player would list its temporary folder as a set.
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
    while (Entries(sets).size() < 2) std::this_thread::yield();
    kill(child.pid, signal);
    const auto status = desktop::WaitExit(child, 60000);
    if (!status) desktop::Kill(child);
    EXPECT_EQ(status, std::optional<int>(1));
    EXPECT_NE(child.Stderr().find("interrupted"), std::string::npos) << child.Stderr();
    EXPECT_EQ(Entries(sets), std::set<std::string>{"Old"});
  }
}

}  // namespace
