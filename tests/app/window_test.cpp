// The real drum player under the test X server with a window manager: its window, its lists as
// the keyboard drives them, and the ways it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/layout.h"
#include "desktop.h"

namespace {

using desktop::Child;

// A folder laid out like an installed player: the virtual kit's executable with a controller,
// and a sets folder with the given (empty) sets.
class Player : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& sets,
             std::map<std::string, std::string> env = {}) {
    for (const auto& name : sets) desktop::MakeDir(dir_.path() + "/sets/" + name);
    exe_ = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
    env["SDL_AUDIODRIVER"] = "dummy";
    child_ = desktop::Start(exe_, {"--controller", "Test Kit"}, dir_.path(), out_.path(), env);
    const auto id = desktop::FindWindow(child_.pid, "BTRX Drums");
    ASSERT_TRUE(id) << child_.Stderr();
    window_ = *id;
    // The first set's line is out once start-up is over.
    ASSERT_TRUE(desktop::WaitFor([&] { return Lines().size() >= 1; }, 5000)) << child_.Stderr();
  }
  void TearDown() override { desktop::Kill(child_); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(child_.Stdout());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string LineFor(const std::string& set) const {
    return dir_.path() + "/sets/" + set + "/red.wav\r";
  }

  desktop::TempDir dir_, out_;
  std::string exe_;
  Child child_;
  unsigned long window_ = 0;
};

TEST_F(Player, WindowHasItsTitlePlaceAndSizeAndCannotBeResized) {
  Start({"Rock"});
  EXPECT_EQ(desktop::WindowTitle(window_), "BTRX Drums");
  const auto frame = desktop::FrameExtents(window_);
  ASSERT_TRUE(frame) << "the window manager reports the frame";
  const auto client = desktop::ClientRect(window_);
  EXPECT_EQ(client.x - frame->left, kWindowRect.x);
  EXPECT_EQ(client.y - frame->top, kWindowRect.y);
  EXPECT_EQ(client.width + frame->left + frame->right, kWindowRect.width);
  EXPECT_EQ(client.height + frame->top + frame->bottom, kWindowRect.height);

  desktop::Shell("xdotool windowsize " + std::to_string(window_) + " 400 600");
  // The window manager deals with requests in order: once a move asked after the resize shows,
  // the resize has been dealt with too.
  desktop::Shell("xdotool windowmove " + std::to_string(window_) + " " +
                 std::to_string(kWindowRect.x + 100) + " " + std::to_string(kWindowRect.y + 50));
  ASSERT_TRUE(desktop::WaitFor([&] { return desktop::ClientRect(window_).x != client.x; }, 3000))
      << "the window was not moved";
  const auto after = desktop::ClientRect(window_);
  EXPECT_EQ(after.width, client.width);
  EXPECT_EQ(after.height, client.height);
}

TEST_F(Player, ListReportsOnlyChangedChoices) {
  Start({"One", "Two", "Three"});
  const auto sets = Lines();
  ASSERT_EQ(sets.size(), 1u);
  // The set list's order is the file system's; read it back from the first line and the keys.
  desktop::Keys(window_, "Tab");  // from the controller list to the set list
  desktop::Keys(window_, "Down");
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines().size() == 2; }, 3000));
  desktop::Keys(window_, "Up");
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines().size() == 3; }, 3000));
  EXPECT_EQ(Lines()[2], Lines()[0]) << "back to the first set";
  EXPECT_NE(Lines()[1], Lines()[0]);

  // Opening the list and taking the item already selected reports nothing: the step after it
  // writes the next line.
  desktop::Keys(window_, "alt+Down");
  ASSERT_TRUE(desktop::OpenPopup(child_.pid, window_)) << "the set list did not open";
  desktop::Keys(window_, "Return");
  desktop::Keys(window_, "Down");
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines().size() >= 4; }, 3000));
  EXPECT_EQ(Lines().size(), 4u);
  EXPECT_EQ(Lines()[3], Lines()[1]) << "a line for taking the item already selected";
}

struct CloseCase {
  const char* name;
  const char* how;
  friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class Closing : public Player, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, EndsWithStatusZeroAndWritesNothingMore) {
  Start({"Rock"});
  EXPECT_EQ(Lines(), std::vector<std::string>{LineFor("Rock")});
  const std::string how = GetParam().how;
  if (how == "keys") {
    desktop::Keys(window_, "alt+F4");
  } else {
    // The close button sits at the right end of the title bar.
    const auto frame = desktop::FrameExtents(window_);
    ASSERT_TRUE(frame);
    const auto client = desktop::ClientRect(window_);
    const int x = client.x + client.width + frame->right - 8;
    const int y = client.y - frame->top / 2;
    desktop::Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                   " click 1");
  }
  const auto status = desktop::WaitExit(child_, 5000);
  ASSERT_TRUE(status) << "still running after " << how;
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{LineFor("Rock")});
}

INSTANTIATE_TEST_SUITE_P(Window, Closing,
                         ::testing::Values(CloseCase{"AltF4", "keys"},
                                           CloseCase{"CloseButton", "button"}),
                         [](const auto& info) { return info.param.name; });

struct PlatformCase {
  const char* name;
  const char* asked;  // QT_QPA_PLATFORM, empty for none
  friend void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.name; }
};

class WindowSystem : public Player, public ::testing::WithParamInterface<PlatformCase> {};

// Whatever window system the user's environment asks for, the window opens where an X display
// answers (here the test's X server, with no Wayland compositor): a platform that cannot start
// or is unknown gives way to the other, and the program ends as usual.
TEST_P(WindowSystem, OpensOnXWhereTheAskedOneCannotStart) {
  Start({"Rock"}, {{"QT_QPA_PLATFORM", GetParam().asked}, {"WAYLAND_DISPLAY", ""}});
  // At its place, which only X lets a program choose.
  const auto frame = desktop::FrameExtents(window_);
  ASSERT_TRUE(frame) << "the window manager reports the frame";
  const auto client = desktop::ClientRect(window_);
  EXPECT_EQ(client.x - frame->left, kWindowRect.x);
  EXPECT_EQ(client.y - frame->top, kWindowRect.y);
  desktop::Keys(window_, "alt+F4");
  const auto status = desktop::WaitExit(child_, 5000);
  ASSERT_TRUE(status) << child_.Stderr();
  EXPECT_EQ(*status, 0) << child_.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSystem,
                         ::testing::Values(PlatformCase{"NoneAsked", ""},
                                           PlatformCase{"Wayland", "wayland"},
                                           PlatformCase{"X", "xcb"},
                                           PlatformCase{"Unknown", "nosuchplatform"}),
                         [](const auto& info) { return info.param.name; });

TEST(NoDisplay, OneLineOnStandardErrorAndStatusOne) {
  desktop::TempDir dir, out;
  const std::string exe = desktop::CopyExecutable("btrx-drums", dir.path());
  Child child = desktop::Start(exe, {}, dir.path(), out.path(),
                               {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  const auto status = desktop::WaitExit(child, 10000);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  const std::string err = child.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(child.Stdout(), "");
}

}  // namespace
