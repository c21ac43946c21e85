// Set names are byte strings from the file system: whatever they hold, the set list shows them,
// choosing one loads that folder's voices, and nothing in a name is run or interpreted. Voice
// files of any kind inside a set leave their voices silent. The window system is Qt's offscreen
// platform; sound goes to SDL's disk driver (into /dev/null), so playbacks run and end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/controls.h"
#include "app/layout.h"
#include "audio/audio.h"
#include "fs/fs.h"
#include "gui/gui.h"
#include "sets_fixture.h"

namespace {

using desktop::StdoutOf;

using setsfixture::BankLevels;
using setsfixture::ExpectedLevels;
using setsfixture::MakeSet;
using setsfixture::Stopped;

using setsfixture::WaitForSilence;

class Names : public setsfixture::InSetsFolder {
 protected:
  void SetUp() override {
    InSetsFolder::SetUp();
    desktop::MakeDir(cwd_ + "/sets");
  }
  void TearDown() override {
    for (auto& slot : VoiceBank) slot.reset();
    EXPECT_TRUE(WaitForSilence());
    InSetsFolder::TearDown();
  }
  std::string Sets() const { return cwd_ + "/sets/"; }
};

// Names a shell, a format string or an option parser would make something of, and names at the
// edges of what a file system allows.
const std::vector<std::string> kOddNames = {
    "with spaces  two",
    "\"double\" and 'single' quotes",
    "line\nbreak",
    "-rf",
    "--help",
    "\xff\xfe\x80 not UTF-8 \xc3",
    "$(touch ran-dollar)",
    "`touch ran-backtick`",
    "; touch ran-semicolon",
    "%s%n%x%p",
    "*",
    "...",
    "tab\there\rcr",
    "back\\slash",
    std::string(255, 'n'),
    std::string(85, '\xe2') + std::string(85, '\x82') + std::string(85, '\xac'),
};

// Every odd name is listed exactly, and choosing it loads its own voices and writes its path,
// byte for byte. No command in a name ran: none of the files they would touch exists.
TEST_F(Names, OddNamesListAndLoadAsTheyAre) {
  for (std::size_t i = 0; i < kOddNames.size(); ++i) {
    MakeSet(Sets() + kOddNames[i], static_cast<int>(i));
  }
  StdoutOf([] { ScanSets(); });
  ASSERT_EQ(gui::ItemCount(SetList), static_cast<int>(kOddNames.size()));
  for (int item = 0; item < gui::ItemCount(SetList); ++item) {
    const std::string name = gui::ItemText(SetList, item);
    std::size_t set = 0;
    while (set < kOddNames.size() && kOddNames[set] != name) ++set;
    ASSERT_LT(set, kOddNames.size()) << "listed a name that is not in the folder: " << name;
    const std::string out = StdoutOf([&] { LoadSet(name); });
    EXPECT_EQ(out, Sets() + name + "/red.wav\r\n");
    EXPECT_EQ(BankLevels(), ExpectedLevels(static_cast<int>(set))) << name;
    for (int v = 0; v < kVoiceCount; ++v) PlayVoice(static_cast<VoiceId>(v));
  }
  for (const char* trace : {"ran-dollar", "ran-backtick", "ran-semicolon"}) {
    struct stat st {};
    EXPECT_NE(stat((cwd_ + "/" + trace).c_str(), &st), 0) << trace;
    EXPECT_NE(stat((Sets() + trace).c_str(), &st), 0) << trace;
  }
}

// A name that is not (or no longer) a folder of the sets directory loads nothing: the bank is
// silent and the program goes on.
TEST_F(Names, NamesThatAreNotSetsLoadSilently) {
  desktop::WriteFile(Sets() + "a file", "not a set");
  for (const std::string& name : {std::string("a file"), std::string("gone"), std::string(""),
                                  std::string(300, 'x')}) {
    StdoutOf([&] { LoadSet(name); });
    EXPECT_EQ(BankLevels(), ExpectedLevels(0, 0)) << name;
    for (int v = 0; v < kVoiceCount; ++v) PlayVoice(static_cast<VoiceId>(v));
  }
}

// A set whose voice files are anything but sounds: each such voice stays silent, the real one
// loads, and loading does not hang on the FIFO or read /dev/zero endlessly.
TEST_F(Names, VoiceFilesThatAreNotSoundsLeaveTheirVoicesSilent) {
  const std::string set = Sets() + "Odd";
  MakeSet(set, 3, 1 << static_cast<int>(VoiceId::Yellow));
  desktop::MakeDir(set + "/red.wav");
  ASSERT_EQ(mkfifo((set + "/blue.wav").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (set + "/green.wav").c_str()), 0);
  desktop::WriteFile(set + "/orange.wav", "RIFF");
  ASSERT_EQ(truncate((set + "/orange.wav").c_str(), off_t{3} << 30), 0);
  desktop::WriteFile(set + "/bass.wav", "OggS and then nothing of a Vorbis stream");
  StdoutOf([] { ScanSets(); });
  EXPECT_EQ(BankLevels(), ExpectedLevels(3, 1 << static_cast<int>(VoiceId::Yellow)));
}

// Many rounds of switching sets and striking every voice: once the playbacks have ended, the
// only sounds alive are the six of the set in use.
TEST_F(Names, LiveSoundsReturnToTheBankAfterManyRounds) {
  MakeSet(Sets() + "One", 1);
  MakeSet(Sets() + "Two", 2);
  StdoutOf([] { ScanSets(); });
  ASSERT_TRUE(audio::OutputOpen());
  StdoutOf([] {
    for (int round = 0; round < 300; ++round) {
      LoadSet(round % 2 ? "One" : "Two");
      for (int strike = 0; strike < 3; ++strike) {
        for (int v = 0; v < kVoiceCount; ++v) PlayVoice(static_cast<VoiceId>(v));
      }
    }
  });
  ASSERT_TRUE(WaitForSilence());
  EXPECT_EQ(audio::LiveSounds(), static_cast<std::size_t>(kVoiceCount));
  for (auto& slot : VoiceBank) slot.reset();
  EXPECT_EQ(audio::LiveSounds(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  testing::InitGoogleTest(&argc, argv);
  setsfixture::StartWindowWithStopsThrown();
  return RUN_ALL_TESTS();
}
