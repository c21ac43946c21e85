// ScanSets and LoadSet on real folders: the set list, the printed line, the voice bank. The
// window system is Qt's offscreen platform; there is no audio device, so nothing is heard.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>

#include "app/controls.h"
#include "fs/fs.h"
#include "gui/gui.h"
#include "sets_fixture.h"

namespace {

using desktop::StdoutOf;

using setsfixture::BankLevels;
using setsfixture::ExpectedLevels;
using setsfixture::MakeSet;
using setsfixture::Stopped;


// The names readdir gives for a folder, in its order, without "." and "..".
std::vector<std::string> ReaddirOrder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::vector<std::string> ListItems() {
  std::vector<std::string> items;
  for (int i = 0; i < gui::ItemCount(SetList); ++i) items.push_back(gui::ItemText(SetList, i));
  return items;
}

// Each test runs in a fresh temporary current directory with an empty set list and bank.
class Sets : public setsfixture::InSetsFolder {
 protected:
  std::string SetsDir() const { return cwd_ + "/sets"; }
  std::string Line(const std::string& set) const { return cwd_ + "/sets/" + set + "/red.wav\r\n"; }
};

// The start-up stop's message that ScanSets ends with, and what it wrote meanwhile.
struct Stop {
  std::string message, out;
};
Stop ScanSetsStop() {
  Stop stop;
  stop.out = StdoutOf([&] {
    try {
      ScanSets();
      ADD_FAILURE() << "ScanSets returned";
    } catch (const Stopped& stopped) {
      stop.message = stopped.what();
    }
  });
  return stop;
}

TEST_F(Sets, NoSetsFolderStopsWithItsMessage) {
  const Stop stop = ScanSetsStop();
  EXPECT_EQ(stop.message, "There is no directory called \"sets\"");
  EXPECT_EQ(stop.out, "");
  EXPECT_EQ(gui::ItemCount(SetList), 0);
}

TEST_F(Sets, AFileNamedSetsStopsWithTheSameMessage) {
  desktop::WriteFile(SetsDir(), "not a folder");
  const Stop stop = ScanSetsStop();
  EXPECT_EQ(stop.message, "There is no directory called \"sets\"");
  EXPECT_EQ(stop.out, "");
}

// Every entry is listed as the file system gives it: folders, files, hidden entries, names with
// backslashes and names that are not UTF-8. Item 0 is selected and loaded, and each listed name
// loads its own set when chosen.
TEST_F(Sets, ListsEveryEntryInDirectoryOrderAndLoadsTheFirst) {
  desktop::MakeDir(SetsDir());
  const std::vector<std::string> folders = {"Rock",        "Jazz",         "back\\slash",
                                            "caf\xc3\xa9", "\xff\xfe raw", ".hidden"};
  for (std::size_t i = 0; i < folders.size(); ++i)
    MakeSet(SetsDir() + "/" + folders[i], static_cast<int>(i));
  desktop::WriteFile(SetsDir() + "/notes.txt", "a file among the sets");
  const auto order = ReaddirOrder(SetsDir());
  ASSERT_EQ(order.size(), folders.size() + 1);

  const std::string out = StdoutOf([] { ScanSets(); });
  EXPECT_EQ(SetsPath, cwd_ + "/sets/");
  EXPECT_EQ(ListItems(), order);
  EXPECT_EQ(gui::SelectedIndex(SetList), 0);
  EXPECT_EQ(out, Line(order[0]));

  auto setNumber = [&](const std::string& name) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (folders[i] == name) return static_cast<int>(i);
    }
    return -1;  // the file
  };
  EXPECT_EQ(BankLevels(),
            setNumber(order[0]) < 0 ? ExpectedLevels(0, 0) : ExpectedLevels(setNumber(order[0])));
  for (int i = 0; i < gui::ItemCount(SetList); ++i) {
    const std::string name = gui::ItemText(SetList, i);
    EXPECT_EQ(StdoutOf([&] { LoadSet(name); }), Line(name));
    const int set = setNumber(name);
    EXPECT_EQ(BankLevels(), set < 0 ? ExpectedLevels(0, 0) : ExpectedLevels(set)) << name;
  }
}

// A sets folder with nothing in it: the program goes on with an empty list and an empty bank.
TEST_F(Sets, EmptySetsFolderGivesAnEmptyListAndBank) {
  desktop::MakeDir(SetsDir());
  const std::string out = StdoutOf([] { ScanSets(); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(gui::ItemCount(SetList), 0);
  EXPECT_EQ(gui::SelectedIndex(SetList), -1);
  EXPECT_EQ(BankLevels(), ExpectedLevels(0, 0));
  EXPECT_EQ(SetsPath, cwd_ + "/sets/");
}

// The line names the red voice's path whether or not it exists; missing voices stay empty.
TEST_F(Sets, MissingVoicesStayEmptyAndTheLineIsWrittenAnyway) {
  desktop::MakeDir(SetsDir());
  MakeSet(SetsDir() + "/Sparse", 3, 0b100010);  // blue and bass only
  desktop::WriteFile(SetsDir() + "/readme", "a file listed as a set");
  StdoutOf([] { ScanSets(); });

  EXPECT_EQ(StdoutOf([] { LoadSet("Sparse"); }), Line("Sparse"));
  EXPECT_EQ(BankLevels(), ExpectedLevels(3, 0b100010));

  EXPECT_EQ(StdoutOf([] { LoadSet("readme"); }), Line("readme"));
  EXPECT_EQ(BankLevels(), ExpectedLevels(0, 0));
}

// Every load replaces the whole bank, also with the set already loaded; the old sounds are gone.
TEST_F(Sets, EveryLoadReplacesEveryVoice) {
  desktop::MakeDir(SetsDir());
  MakeSet(SetsDir() + "/A", 1);
  MakeSet(SetsDir() + "/B", 2, 0b110111);  // no yellow
  StdoutOf([] { ScanSets(); });
  const std::size_t base = audio::LiveSounds() - static_cast<std::size_t>(std::count_if(
                                                     VoiceBank.begin(), VoiceBank.end(),
                                                     [](const auto& s) { return s != nullptr; }));

  std::string out = StdoutOf([] { LoadSet("A"); });
  EXPECT_EQ(BankLevels(), ExpectedLevels(1));
  EXPECT_EQ(audio::LiveSounds(), base + 6);
  std::vector<std::weak_ptr<const audio::Sound>> first(VoiceBank.begin(), VoiceBank.end());

  out += StdoutOf([] { LoadSet("B"); });
  EXPECT_EQ(BankLevels(), ExpectedLevels(2, 0b110111));
  EXPECT_EQ(audio::LiveSounds(), base + 5);
  for (const auto& old : first) EXPECT_TRUE(old.expired());

  std::vector<std::weak_ptr<const audio::Sound>> second(VoiceBank.begin(), VoiceBank.end());
  out += StdoutOf([] { LoadSet("B"); });
  EXPECT_EQ(BankLevels(), ExpectedLevels(2, 0b110111));
  for (int v = 0; v < kVoiceCount; ++v) {
    if (VoiceBank[v]) {
      EXPECT_TRUE(second[v].expired()) << v;  // a new sound, not the old one kept
    }
  }
  EXPECT_EQ(audio::LiveSounds(), base + 5);
  EXPECT_EQ(out, Line("A") + Line("B") + Line("B"));
}

// Without an audio device playing a voice does nothing, and an empty voice is fine too.
TEST_F(Sets, PlayingWithoutADeviceIsSilent) {
  desktop::MakeDir(SetsDir());
  MakeSet(SetsDir() + "/Kit", 0, 0b000001);
  StdoutOf([] { ScanSets(); });
  for (int v = 0; v < kVoiceCount; ++v) PlayVoice(static_cast<VoiceId>(v));
  EXPECT_EQ(audio::PlaybacksInFlight(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::InitGoogleTest(&argc, argv);
  setsfixture::StartWindowWithStopsThrown();
  return RUN_ALL_TESTS();
}
