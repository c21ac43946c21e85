// The real executables under the test X server: the player without a controller, and the virtual
// kit playing a script into SDL's disk audio output, whose samples show which voices sounded.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"
#include "step_kit.h"
#include "voices/voice_files.h"

namespace {

using desktop::Child;

// A give-up bound: it only ends a test that is already failing.
constexpr int kGiveUpMs = 20000;

// Every voice file holds one constant level for 100 ms, a different level per voice, so that the
// mixed output tells the voices apart. 16-bit mono at 48 kHz.
constexpr int kRed = 2000, kBlue = 4000, kGreen = 6000, kYellow = 8000, kOrange = 10000,
              kBass = 12000;
constexpr std::array<int, 6> kLevels = {kRed, kBlue, kGreen, kYellow, kOrange, kBass};

std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string ConstantWav(int level, int ms = 100) {
  const std::uint32_t rate = 48000, frames = rate * static_cast<std::uint32_t>(ms) / 1000;
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) data += Le(static_cast<std::uint16_t>(level), 2);
  return "RIFF" + Le(36 + static_cast<std::uint32_t>(data.size()), 4) + "WAVE" + "fmt " +
         Le(16, 4) + Le(1, 2) + Le(1, 2) + Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2) +
         "data" + Le(static_cast<std::uint32_t>(data.size()), 4) + data;
}

// The levels of the sounds in the output, in the order they began: each run of non-silent
// frames counts by the level most of its left-channel samples have (on the 16-bit scale).
std::vector<int> SoundedLevels(const std::string& floatStereo) {
  std::vector<int> levels;
  std::map<int, int> run;
  const auto endRun = [&] {
    if (run.empty()) return;
    auto most = run.begin();
    for (auto it = run.begin(); it != run.end(); ++it) {
      if (it->second > most->second) most = it;
    }
    levels.push_back(most->first);
    run.clear();
  };
  const std::size_t frames = floatStereo.size() / 8;
  for (std::size_t i = 0; i < frames; ++i) {
    float left;
    std::memcpy(&left, floatStereo.data() + i * 8, sizeof left);
    const int level = static_cast<int>(std::lround(left * 32768.0f));
    if (level == 0) endRun();
    else ++run[level];
  }
  endRun();
  return levels;
}

// A folder like an installed player: an executable with sets beside it.
class Installed : public testing::Test {
 protected:
  void AddSet(const std::string& name, const std::array<int, 6>& levels = kLevels) {
    desktop::MakeDir(dir_.path() + "/sets/" + name);
    for (int v = 0; v < kVoiceCount; ++v) {
      desktop::WriteFile(dir_.path() + "/sets/" + name + "/" + kVoiceFileNames[v],
                         ConstantWav(levels[v]));
    }
  }

  // Starts the virtual kit with the controllers and a timed script; its sound goes to a file,
  // written at the pace of a real device.
  void StartKit(const std::vector<std::string>& controllers, const std::string& script,
                std::vector<std::string> extra = {}) {
    const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
    std::vector<std::string> args;
    for (const auto& name : controllers) args.insert(args.end(), {"--controller", name});
    if (!script.empty()) {
      desktop::WriteFile(out_.path() + "/script.txt", script);
      args.insert(args.end(), {"--script", out_.path() + "/script.txt"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    child_ = desktop::Start(exe, args, out_.path(), out_.path(),
                            {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", AudioPath()}});
  }
  // The same, driven step by step (Play).
  void StartSteps(const std::vector<std::string>& controllers,
                  const std::vector<std::string>& extra = {}) {
    const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
    std::vector<std::string> args;
    for (const auto& name : controllers) args.insert(args.end(), {"--controller", name});
    args.insert(args.end(), extra.begin(), extra.end());
    kit_.Start(exe, args, out_.path(), out_.path(),
               {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", AudioPath()}});
  }
  // Sends each group of lines once the sounds before it have been heard and have ended: `sounds`
  // is how many sounds have been heard in all once the group has been played.
  void Play(const std::vector<std::pair<std::string, std::size_t>>& groups) {
    for (const auto& [lines, sounds] : groups) {
      ASSERT_TRUE(kit_.Send(lines)) << "the kit ended; standard error: " << child_.Stderr();
      const bool heard =
          desktop::WaitFor([&] { return Sounded().size() >= sounds && QuietNow(); }, kGiveUpMs);
      ASSERT_TRUE(heard) << "after \"" << lines << "\": " << testing::PrintToString(Sounded());
    }
  }

  std::string AudioPath() const { return out_.path() + "/audio.raw"; }
  std::vector<int> Sounded() const { return SoundedLevels(desktop::ReadFile(AudioPath())); }
  // True once the output's last 50 ms are silence: the sounds so far have ended, so the next
  // strike cannot run into them (a slow, loaded build may write the output late and in bursts).
  bool QuietNow() const {
    const std::string out = desktop::ReadFile(AudioPath());
    constexpr std::size_t kTailBytes = 2400 * 8;
    if (out.size() < kTailBytes) return false;
    for (std::size_t i = out.size() - kTailBytes; i < out.size(); ++i) {
      if (out[i] != 0) return false;
    }
    return true;
  }
  std::string SetLine(const std::string& set) const {
    return dir_.path() + "/sets/" + set + "/red.wav\r\n";
  }

  void ExpectEndsWithStatusZero(int timeoutMs = 10000) {
    const auto status = desktop::WaitExit(child_, timeoutMs);
    ASSERT_TRUE(status) << "still running; standard error: " << child_.Stderr();
    EXPECT_EQ(*status, 0) << child_.Stderr();
  }

  void TearDown() override { desktop::Kill(child_); }

  desktop::TempDir dir_, out_;
  desktop::StepKit kit_;
  Child& child_ = kit_.child;
};

TEST_F(Installed, NoControllerStopsWithAMessageBoxUntilReturn) {
  AddSet("Rock");  // the stop comes before the sets are looked at
  const std::string exe = desktop::CopyExecutable("btrx-drums", dir_.path());
  child_ = desktop::Start(exe, {}, out_.path(), out_.path(), {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_TRUE(desktop::FindWindow(child_.pid, "BTRX Drums")) << child_.Stderr();
  const auto box = desktop::FindWindow(child_.pid, "Batterix Drums");
  ASSERT_TRUE(box) << "no message box; standard error: " << child_.Stderr();
  EXPECT_EQ(desktop::WindowTitle(*box), "Batterix Drums");
  EXPECT_FALSE(desktop::WaitExit(child_, 500)) << "ended before the box was dismissed";
  desktop::Keys(*box, "Return");
  ExpectEndsWithStatusZero(5000);
  EXPECT_EQ(child_.Stdout(), "");
}

TEST_F(Installed, VirtualKitWithoutControllersStopsAlike) {
  AddSet("Rock");
  StartKit({}, "");
  const auto box = desktop::FindWindow(child_.pid, "Batterix Drums");
  ASSERT_TRUE(box) << child_.Stderr();
  desktop::Keys(*box, "Return");
  ExpectEndsWithStatusZero(5000);
  EXPECT_EQ(child_.Stdout(), "");
}

// Each group of steps once the strikes before it have been heard: the order heard is the order
// struck. Button 7 is no pad: the strike after it, once heard, shows it played nothing. A line
// that is not a step is named on standard error and skipped.
TEST_F(Installed, StrikesStepByStepSoundInOrderAndCloseEnds) {
  AddSet("Demo");
  StartSteps({"Test Kit"});
  Play({{"# one strike at a time\nsmash 3\nhit 1", 1},
        {"down 2\nup 2", 2},
        {"down 0 0\nup 0 0", 3},
        {"down 7\nup 7\ndown 5", 4}});
  kit_.Send("unplug 0\nclose");
  ExpectEndsWithStatusZero();
  EXPECT_EQ(Sounded(), (std::vector<int>{kGreen, kRed, kBlue, kOrange}));
  EXPECT_EQ(child_.Stdout(), SetLine("Demo"));
  EXPECT_NE(child_.Stderr().find("standard input, line 2: unknown action \"smash\""),
            std::string::npos)
      << child_.Stderr();
}

TEST_F(Installed, ChosenControllerIsTheOneThatPlays) {
  AddSet("Demo");
  StartSteps({"Kit A", "Kit B"});
  Play({{"down 1 1\nup 1 1\n"  // Kit B, not selected yet
         "choose-controller 1\n"
         "down 2\nup 2",  // the selected one: Kit B
         1},
        {"down 3 0\nup 3 0\n"  // Kit A, no longer read
         "down 4 1\nup 4 1",
         2}});
  kit_.Send("close");
  ExpectEndsWithStatusZero();
  EXPECT_EQ(Sounded(), (std::vector<int>{kRed, kBass}));
  EXPECT_EQ(child_.Stdout(), SetLine("Demo"));
}

TEST_F(Installed, ChosenSetIsLoadedAndPlays) {
  AddSet("One");
  AddSet("Two", {kRed, kBlue, 14000, kYellow, kOrange, kBass});
  StartSteps({"Test Kit"});
  Play({{"hit 1", 1}, {"choose-set 1\nhit 1", 2}});
  kit_.Send("close");
  ExpectEndsWithStatusZero();
  // The list holds the sets in the file system's order: the first line names item 0.
  const std::string out = child_.Stdout();
  const bool oneFirst = out.rfind(SetLine("One"), 0) == 0;
  EXPECT_EQ(out, oneFirst ? SetLine("One") + SetLine("Two") : SetLine("Two") + SetLine("One"));
  EXPECT_EQ(Sounded(), oneFirst ? (std::vector<int>{kGreen, 14000})
                                : (std::vector<int>{14000, kGreen}));
}

// The timed form, for users: its actions at their times. The window is closed once the strike
// has been heard; a timed close ends the player after the set chosen before it has loaded.
TEST_F(Installed, TimedScriptStrikesAtItsTimes) {
  AddSet("Demo");
  StartKit({"Test Kit"}, "# a comment\n100 hit 1\n");
  const auto window = desktop::FindWindow(child_.pid, "BTRX Drums");
  ASSERT_TRUE(window) << child_.Stderr();
  ASSERT_TRUE(desktop::WaitFor([&] { return !Sounded().empty() && QuietNow(); }, kGiveUpMs))
      << child_.Stderr();
  desktop::Keys(*window, "alt+F4");
  ExpectEndsWithStatusZero();
  EXPECT_EQ(Sounded(), (std::vector<int>{kGreen}));
}

TEST_F(Installed, TimedCloseComesAfterTheChoiceBeforeIt) {
  AddSet("One");
  AddSet("Two");
  StartKit({"Test Kit"}, "100 choose-set 1\n200 close\n");
  ExpectEndsWithStatusZero(kGiveUpMs);
  const std::string out = child_.Stdout();
  EXPECT_TRUE(out == SetLine("One") + SetLine("Two") || out == SetLine("Two") + SetLine("One"))
      << out;
}

// Holds a key down for a while, as a finger does: a strike shorter than one pad scan is not heard.
void Strike(unsigned long window, const std::string& key) {
  const std::string id = std::to_string(window);
  desktop::Shell("xdotool windowfocus --sync " + id + " keydown " + key + " sleep 0.1 keyup " +
                 key);
}

// Keys reach the control that has the keyboard focus (the controller list, at start), and the
// toolkit's key observer passes on only those that reach the window itself: enabled once it
// passes on the keys of the window's controls too.
TEST_F(Installed, KeysPlayTheSelectedController) {
  AddSet("Demo");
  StartKit({"Test Kit"}, "", {"--keys"});
  const auto window = desktop::FindWindow(child_.pid, "BTRX Drums");
  ASSERT_TRUE(window) << child_.Stderr();
  // The set's line is written at the end of start-up.
  ASSERT_TRUE(desktop::WaitFor([&] { return !child_.Stdout().empty(); }, 5000)) << child_.Stderr();
  Strike(*window, "4");  // button 3: Yellow
  ASSERT_TRUE(desktop::WaitFor([&] { return !Sounded().empty(); }, 3000)) << child_.Stderr();
  ASSERT_TRUE(desktop::WaitFor([&] { return QuietNow(); }, 3000));
  Strike(*window, "6");  // button 5: Orange
  ASSERT_TRUE(desktop::WaitFor([&] { return Sounded().size() >= 2; }, 3000));
  ASSERT_TRUE(desktop::WaitFor([&] { return QuietNow(); }, 3000));
  Strike(*window, "7");  // not a pad
  Strike(*window, "1");  // button 0: Blue, heard right after the two
  ASSERT_TRUE(desktop::WaitFor([&] { return Sounded().size() >= 3; }, 3000));
  EXPECT_EQ(Sounded(), (std::vector<int>{kYellow, kOrange, kBlue}));
}

// The end of the input ends the script, not the player: it plays on (a key strike after the end
// is heard) until its window is closed.
TEST_F(Installed, EndOfTheStepsLeavesThePlayerRunning) {
  AddSet("Demo");
  StartSteps({"Test Kit"}, {"--keys"});
  Play({{"hit 1", 1}});
  kit_.EndInput();
  const auto window = desktop::FindWindow(child_.pid, "BTRX Drums");
  ASSERT_TRUE(window) << child_.Stderr();
  Strike(*window, "4");  // button 3: Yellow
  EXPECT_TRUE(desktop::WaitFor([&] { return Sounded().size() >= 2; }, kGiveUpMs))
      << "ended with its input? " << child_.Stderr();
  desktop::Keys(*window, "alt+F4");
  ExpectEndsWithStatusZero();
  EXPECT_EQ(Sounded(), (std::vector<int>{kGreen, kYellow}));
}

struct BadScript {
  const char* name;
  const char* text;
  const char* where;  // what standard error must name
};

class RefusedScript : public testing::TestWithParam<BadScript> {};

// Refused before start-up: no window is opened, so no display is needed.
TEST_P(RefusedScript, StopsWithStatusTwoNamingTheLine) {
  desktop::TempDir dir, out;
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  desktop::WriteFile(out.path() + "/script.txt", GetParam().text);
  Child child = desktop::Start(exe, {"--controller", "Test Kit", "--script", "script.txt"},
                               out.path(), out.path(), {{"DISPLAY", ""}});
  const auto status = desktop::WaitExit(child, 5000);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 2);
  EXPECT_NE(child.Stderr().find(GetParam().where), std::string::npos) << child.Stderr();
  EXPECT_EQ(child.Stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(
    VirtualKit, RefusedScript,
    testing::Values(BadScript{"UnknownAction", "100 hit 1\n\n200 smash 2\n", "line 3"},
                    BadScript{"ButtonOutOfRange", "# first\n100 hit 16\n", "line 2"},
                    BadScript{"MissingTime", "hit 1\n", "line 1"}),
    [](const testing::TestParamInfo<BadScript>& info) { return info.param.name; });

TEST(VirtualKit, MissingScriptFileOrUnknownArgumentStopsWithStatusTwo) {
  desktop::TempDir dir, out;
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--script", "no-such-file"}, {"--drums"}, {"--controller"}}) {
    Child child = desktop::Start(exe, args, out.path(), out.path(), {{"DISPLAY", ""}});
    const auto status = desktop::WaitExit(child, 5000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 2) << args[0];
    EXPECT_NE(child.Stderr(), "");
  }
}

}  // namespace
