// The virtual kit under a long script, sent step by step as fast as it takes the steps: thousands
// of strikes on every button and a set switch every 25 strikes. It must not crash, its window
// must still answer (found by title, closed through the window manager, ending with status 0),
// and its memory must not grow over the run beyond the sets' own size. Also: with no audio device
// at all it runs, loads and plays silently.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"
#include "step_kit.h"
#include "voices/voice_files.h"

namespace {

constexpr int kButtons = 16;
constexpr int kSets = 3;
constexpr int kStrikes = 5000;
constexpr int kStrikesPerSwitch = 25;
// A give-up bound: it only ends a test that is already failing.
constexpr int kBoundMs = 60000;

std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A short decaying tone, 16-bit mono at 44100 Hz (converted on load to the output's rate).
std::string ToneWav(int pitch, int ms) {
  const std::uint32_t rate = 44100, frames = rate * static_cast<std::uint32_t>(ms) / 1000;
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const int level = static_cast<int>(8000.0 * (frames - i) / frames) * ((i / pitch) % 2 ? 1 : -1);
    data += Le(static_cast<std::uint16_t>(level), 2);
  }
  return "RIFF" + Le(36 + static_cast<std::uint32_t>(data.size()), 4) + "WAVE" + "fmt " +
         Le(16, 4) + Le(1, 2) + Le(1, 2) + Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2) +
         "data" + Le(static_cast<std::uint32_t>(data.size()), 4) + data;
}

// Strikes rotating over all buttons, each a press and a release of its own, with a set switch
// every kStrikesPerSwitch strikes, always to another of the stressed sets (by their items in the
// list, `items`), and a last one, after the last strike, to the item `lastItem`, which nothing
// else chooses: its line shows that the script has been played to the end.
std::string StressScript(const std::vector<int>& items, int lastItem, int* switches) {
  std::ostringstream script;
  *switches = 0;
  for (int strike = 0; strike < kStrikes; ++strike) {
    const int button = strike % kButtons;
    script << "down " << button << "\nup " << button << "\n";
    if (strike % kStrikesPerSwitch == kStrikesPerSwitch - 1) {
      ++*switches;
      script << "choose-set " << items[static_cast<std::size_t>(*switches % kSets)] << "\n";
    }
  }
  ++*switches;
  script << "choose-set " << lastItem << "\n";
  return script.str();
}

// The entries of a folder in the order the file system gives them, as the set list shows them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The resident set of a process in KiB, from /proc; 0 when it has gone.
long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class KitStress : public testing::Test {
 protected:
  void AddSet(const std::string& name, int set) {
    desktop::MakeDir(dir_.path() + "/sets/" + name);
    for (int v = 0; v < 6; ++v) {
      desktop::WriteFile(dir_.path() + "/sets/" + name + "/" + kVoiceFileNames[v],
                         ToneWav(5 + set * 6 + v, 150 + 50 * v));
    }
  }
  // Starts the kit and sends it the whole script (it reads the lines as they come and acts on
  // them one after the other).
  void Start(const std::string& script, const std::string& audioDriver) {
    const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
    std::map<std::string, std::string> env = {{"SDL_AUDIODRIVER", audioDriver},
                                              {"SDL_DISKAUDIOFILE", "/dev/null"}};
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory held back to catch late uses would read as growth.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=0";
#endif
    kit_.Start(exe, {"--controller", "Stress Kit"}, out_.path(), out_.path(), env);
    ASSERT_TRUE(kit_.Send(script)) << "the kit ended; standard error: " << child_.Stderr();
  }
  std::size_t Lines() const {
    const std::string out = child_.Stdout();
    return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
  }
  desktop::TempDir dir_, out_;
  desktop::StepKit kit_;
  desktop::Child& child_ = kit_.child;
};

TEST_F(KitStress, ThousandsOfStrikesAndSetSwitches) {
  for (int s = 0; s < kSets; ++s) AddSet("Set " + std::to_string(s), s);
  AddSet("Last", kSets);
  const std::vector<std::string> order = ListingOrder(dir_.path() + "/sets");
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kSets + 1));
  std::vector<int> items;
  int lastItem = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == "Last") lastItem = static_cast<int>(i);
    else items.push_back(static_cast<int>(i));
  }
  int switches = 0;
  const std::string script = StressScript(items, lastItem, &switches);
  ASSERT_NO_FATAL_FAILURE(Start(script, "dummy"));
  // The waits below end early when the player does.

  const auto window = desktop::FindWindow(child_.pid, "BTRX Drums", 10000);
  ASSERT_TRUE(window) << child_.Stderr();
  // The first measure once every set has been loaded a number of times: a quarter into the run.
  constexpr std::size_t kEarlyLines = 50;
  for (int waited = 0; Lines() < kEarlyLines && waited < kBoundMs; waited += 50) {
    ASSERT_FALSE(desktop::WaitExit(child_, 50)) << "ended; standard error: " << child_.Stderr();
  }
  ASSERT_GE(Lines(), kEarlyLines) << "set switches handled";
  const long early = RssKiB(child_.pid);
  ASSERT_GT(early, 0) << "ended early; standard error: " << child_.Stderr();

  // The last switch, after the last strike, loads the set nothing else chooses: once its line is
  // the last one, the whole script has been played. Every switch writes a line: each step is
  // acted on once the one before has been handled.
  const std::string lastLine = "/sets/Last/" + std::string(kVoiceFileNames[0]) + "\r\n";
  const auto endsWithLast = [&] {
    const std::string out = child_.Stdout();
    return out.size() >= lastLine.size() &&
           out.compare(out.size() - lastLine.size(), lastLine.size(), lastLine) == 0;
  };
  for (int waited = 0; !endsWithLast() && waited < kBoundMs; waited += 200) {
    ASSERT_FALSE(desktop::WaitExit(child_, 200)) << "ended; standard error: " << child_.Stderr();
  }
  ASSERT_TRUE(endsWithLast()) << "the last set switch was not handled";
  EXPECT_EQ(Lines(), static_cast<std::size_t>(switches) + 1) << "a line for each set load";
  const long late = RssKiB(child_.pid);
  ASSERT_GT(late, 0) << "ended; standard error: " << child_.Stderr();

  // Still answering: found again by its title, and a close through the window manager ends it.
  const auto again = desktop::FindWindow(child_.pid, "BTRX Drums", 5000);
  ASSERT_TRUE(again);
  desktop::Keys(*again, "alt+F4");
  const auto status = desktop::WaitExit(child_, 5000);
  ASSERT_TRUE(status) << "did not end after the close";
  EXPECT_EQ(*status, 0) << child_.Stderr();

  // Three sets of six voices, each under 0.5 MB converted; more than that in growth is a leak.
  RecordProperty("rss_kib_early", static_cast<int>(early));
  RecordProperty("rss_kib_at_end", static_cast<int>(late));
  std::printf("VmRSS %ld KiB after %zu sets loaded, %ld KiB at the end; %d strikes, %d set "
              "switches\n",
              early, kEarlyLines, late, kStrikes, switches);
  EXPECT_LT(late - early, 8 * 1024) << "KiB of growth";
}

// No audio device can be opened: the kit still runs, loads the set, takes strikes and set
// switches, and ends normally.
TEST_F(KitStress, NoAudioDeviceRunsSilently) {
  AddSet("Only", 0);
  AddSet("Other", 1);
  std::string script;
  for (int strike = 0; strike < 75; ++strike) {
    script += "hit " + std::to_string(strike % kButtons) + "\n";
    if (strike == 30) script += "choose-set 1\n";
    if (strike == 45) script += "choose-set 0\n";
  }
  script += "close\n";
  ASSERT_NO_FATAL_FAILURE(Start(script, "nonexistent"));
  const auto status = desktop::WaitExit(child_, kBoundMs);
  ASSERT_TRUE(status) << "still running; standard error: " << child_.Stderr();
  EXPECT_EQ(*status, 0) << child_.Stderr();
  EXPECT_EQ(Lines(), 3u) << child_.Stdout();
}

}  // namespace
