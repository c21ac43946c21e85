// The drum player as a user meets it under the test X server with a window manager: refusals to
// start, the sets beside the executable, the set list driven by the mouse and the arrow keys, and
// the canvas on the screen after the window was covered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/layout.h"
#include "canvas_fixture.h"
#include "desktop.h"
#include "step_kit.h"

namespace {

using desktop::Child;

constexpr int kCanvasWidth = kCanvasRect.width, kCanvasHeight = kCanvasRect.height,
              kCanvasTop = kCanvasRect.y;

std::vector<std::string> Lines(const Child& child) {
  std::vector<std::string> lines;
  std::istringstream in(child.Stdout());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder laid out like an installed player, with the virtual kit as its executable.
class Player : public testing::Test {
 protected:
  void AddSets(const std::vector<std::string>& names) {
    for (const auto& name : names) desktop::MakeDir(dir_.path() + "/sets/" + name);
  }
  void Start(const std::vector<std::string>& args, const std::string& cwd = "") {
    exe_ = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
    child_ = desktop::Start(exe_, args, cwd.empty() ? out_.path() : cwd, out_.path(),
                            {{"SDL_AUDIODRIVER", "dummy"}});
  }
  unsigned long Window() {
    const auto id = desktop::FindWindow(child_.pid, "BTRX Drums");
    if (!id) ADD_FAILURE() << "no window; standard error: " << child_.Stderr();
    return id.value_or(0);
  }
  std::string LineFor(const std::string& set) const {
    return dir_.path() + "/sets/" + set + "/red.wav\r";
  }
  void TearDown() override { desktop::Kill(child_); }

  desktop::TempDir dir_, out_;
  std::string exe_;
  Child child_;
};

// Pixels of a rectangle of the screen, row by row.
std::vector<std::uint32_t> Area(const desktop::Screenshot& shot, int x, int y, int w, int h) {
  std::vector<std::uint32_t> pixels;
  for (int row = y; row < y + h; ++row) {
    for (int col = x; col < x + w; ++col) pixels.push_back(shot.Pixel(col, row));
  }
  return pixels;
}

struct Refusal {
  const char* name;
  bool setsIsAFile;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refused : public Player, public testing::WithParamInterface<Refusal> {};

// The controller list is filled before the sets are looked for: with the box moved aside, the
// left list shows its item while the right one is still empty.
TEST_P(Refused, MessageBoxOverAFilledControllerListThenStatusZero) {
  if (GetParam().setsIsAFile) desktop::WriteFile(dir_.path() + "/sets", "a file\n");
  Start({"--controller", "Test Kit"});
  const unsigned long window = Window();
  ASSERT_NE(window, 0u);
  const auto box = desktop::FindWindow(child_.pid, "Batterix Drums");
  ASSERT_TRUE(box) << "no message box; standard error: " << child_.Stderr();
  EXPECT_FALSE(desktop::WaitExit(child_, 300)) << "ended before the box was dismissed";

  const desktop::Rect boxBefore = desktop::ClientRect(*box);
  desktop::Shell("xdotool windowmove " + std::to_string(*box) + " 500 400");
  ASSERT_TRUE(desktop::WaitFor([&] { return desktop::ClientRect(*box).x != boxBefore.x; }, 3000))
      << "the message box did not move aside";
  // The lists, uncovered, are painted again: look until the two differ.
  const desktop::Rect client = desktop::ClientRect(window);
  const bool filled = desktop::WaitFor(
      [&] {
        const desktop::Screenshot shot = desktop::TakeScreenshot();
        if (shot.rgb.empty()) return false;
        const auto controllers = Area(shot, client.x + kControllerListRect.x,
                                      client.y + kControllerListRect.y, kControllerListRect.width,
                                      kControllerListRect.height);
        const auto sets = Area(shot, client.x + kSetListRect.x, client.y + kSetListRect.y,
                               kSetListRect.width, kSetListRect.height);
        return controllers != sets;
      },
      3000);
  EXPECT_TRUE(filled) << "the controller list looks as empty as the set list";

  desktop::Keys(*box, "Return");
  const auto status = desktop::WaitExit(child_, 5000);
  ASSERT_TRUE(status) << "still running after Return";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(child_.Stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Start, Refused,
                         testing::Values(Refusal{"NoSetsFolder", false},
                                         Refusal{"SetsIsAFile", true}),
                         [](const auto& info) { return info.param.name; });

// The folder it is started from has sets of its own: they play no part.
TEST_F(Player, StartedFromAnotherFolderUsesTheSetsBesideTheExecutable) {
  AddSets({"Home"});
  desktop::TempDir elsewhere;
  desktop::MakeDir(elsewhere.path() + "/sets/Elsewhere");
  desktop::StepKit kit;
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
  kit.Start(exe, {"--controller", "Test Kit"}, elsewhere.path(), out_.path(),
            {{"SDL_AUDIODRIVER", "dummy"}});
  // Acted on once the player is up, its set loaded.
  kit.Send("close");
  const auto status = desktop::WaitExit(kit.child, 20000);
  ASSERT_TRUE(status) << kit.child.Stderr();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(kit.child.Stdout(), dir_.path() + "/sets/Home/red.wav\r\n");
}

// Opens the set list with the mouse and clicks item `item` of its `count` in the popup.
void ChooseWithMouse(Child& child, unsigned long window, int item, int count) {
  desktop::Click(window, kSetListRect.x + kSetListRect.width / 2,
                 kSetListRect.y + kSetListRect.height / 2);
  const auto popup = desktop::OpenPopup(child.pid, window);
  ASSERT_TRUE(popup) << "the set list did not open";
  const int x = popup->x + popup->width / 2;
  const int y = popup->y + popup->height * (2 * item + 1) / (2 * count);
  desktop::Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                 " sleep 0.2 click 1");
}

TEST_F(Player, SetListChosenWithTheMouseAndStepped) {
  AddSets({"One", "Two", "Three"});
  Start({"--controller", "Test Kit"});
  const unsigned long window = Window();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(desktop::WaitFor([&] { return !child_.Stdout().empty(); }, 5000));
  // The first set in the file system's order, byte for byte.
  const std::string first = child_.Stdout();
  std::vector<std::string> names;
  for (const std::string set : {"One", "Two", "Three"}) {
    if (first == LineFor(set) + "\n") names.insert(names.begin(), set);
    else names.push_back(set);
  }
  ASSERT_EQ(first, LineFor(names[0]) + "\n") << "no set's line, or not ended by CR LF";

  ChooseWithMouse(child_, window, 2, 3);
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines(child_).size() == 2; }, 3000))
      << child_.Stdout();
  const std::string third = Lines(child_)[1];
  EXPECT_NE(third, LineFor(names[0]));
  // The list keeps the file system's order; the item clicked is the one not yet seen at item 1.
  const std::string second = third == LineFor(names[1]) ? names[2] : names[1];

  // The item already selected, clicked again: no reload, no line. The steps below come after
  // the click: the line of the first of them shows that the click wrote none.
  ChooseWithMouse(child_, window, 2, 3);

  // The arrow keys step through the list from the third item: each step loads.
  desktop::Keys(window, "Escape");  // a popup left open would take the keys
  desktop::Keys(window, "Up");
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines(child_).size() >= 3; }, 3000));
  EXPECT_EQ(Lines(child_)[2], LineFor(second)) << "a line for the item clicked again";
  desktop::Keys(window, "Up");
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines(child_).size() >= 4; }, 3000));
  desktop::Keys(window, "Up");  // already at the top: nothing
  // Then one step down loads the second item: its line must come next.
  desktop::Keys(window, "Down");
  ASSERT_TRUE(desktop::WaitFor([&] { return Lines(child_).size() >= 5; }, 3000));
  const std::vector<std::string> lines = Lines(child_);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], LineFor(second));
  EXPECT_EQ(lines[3], LineFor(names[0]));
  EXPECT_EQ(lines[4], LineFor(second)) << "a line for stepping up at the top";
}

// The frame a paint leaves on the canvas: the kit as libjpeg decodes it, on white.
std::vector<std::uint32_t> ExpectedCanvas() {
  return fixtures::ExpectedCanvas(fixtures::DecodeJpeg(fixtures::ReadFile(BTRX_KIT_PICTURE_FILE)));
}

// How many pixels of the canvas, as far as the client area shows it, differ from the frame.
int CanvasMismatches(unsigned long window, const std::vector<std::uint32_t>& expected) {
  const desktop::Rect client = desktop::ClientRect(window);
  const desktop::Screenshot shot = desktop::TakeScreenshot();
  if (shot.rgb.empty()) return -1;
  const int w = std::min({kCanvasWidth, client.width, shot.width - client.x});
  const int h = std::min({kCanvasHeight, client.height - kCanvasTop,
                          shot.height - client.y - kCanvasTop});
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (shot.Pixel(client.x + x, client.y + kCanvasTop + y) !=
          (expected[std::size_t(y) * kCanvasWidth + x] & 0xFFFFFFu)) {
        ++mismatches;
      }
    }
  }
  return mismatches;
}

TEST_F(Player, CanvasShowsTheKitAgainAfterBeingCovered) {
  AddSets({"Rock"});
  Start({"--controller", "Test Kit"});
  const unsigned long window = Window();
  ASSERT_NE(window, 0u);
  const auto expected = ExpectedCanvas();
  ASSERT_TRUE(desktop::WaitFor([&] { return CanvasMismatches(window, expected) == 0; }, 8000))
      << CanvasMismatches(window, expected) << " pixels differ from the painted frame";

  // A second player, moved half across the first one's canvas.
  desktop::TempDir otherDir;
  desktop::MakeDir(otherDir.path() + "/sets/Jazz");
  const std::string other = desktop::CopyExecutable("btrx-drums-virtual", otherDir.path());
  Child cover = desktop::Start(other, {"--controller", "Cover"}, out_.path(), out_.path(),
                               {{"SDL_AUDIODRIVER", "dummy"}});
  const auto coverWindow = desktop::FindWindow(cover.pid, "BTRX Drums");
  if (!coverWindow) desktop::Kill(cover);
  ASSERT_TRUE(coverWindow);
  const desktop::Rect client = desktop::ClientRect(window);
  desktop::Shell("xdotool windowmove " + std::to_string(*coverWindow) + " " +
                 std::to_string(client.x + 100) + " " + std::to_string(client.y + 60));
  const bool covered =
      desktop::WaitFor([&] { return CanvasMismatches(window, expected) > 1000; }, 3000);
  desktop::Kill(cover);
  ASSERT_TRUE(covered) << "the other window never covered the canvas";

  EXPECT_TRUE(desktop::WaitFor([&] { return CanvasMismatches(window, expected) == 0; }, 3000))
      << CanvasMismatches(window, expected) << " pixels differ after uncovering";
}

// Writes the player's window, frame included, to the PNG named by BTRX_WINDOW_PICTURE (the
// picture of the README), with the demo sets and a virtual controller.
TEST(WindowPicture, SavedWhenAsked) {
  const char* target = std::getenv("BTRX_WINDOW_PICTURE");
  if (!target) GTEST_SKIP() << "set BTRX_WINDOW_PICTURE to the PNG to write";
  desktop::TempDir dir, out;
  desktop::Shell("cp -r '" + desktop::BuildBinDir() + "/sets' '" + dir.path() + "/'");
  const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir.path());
  Child child = desktop::Start(exe, {"--controller", "Virtual Kit"}, out.path(), out.path(),
                               {{"SDL_AUDIODRIVER", "dummy"}});
  const auto window = desktop::FindWindow(child.pid, "BTRX Drums");
  const auto expected = ExpectedCanvas();
  const bool painted =
      window && desktop::WaitFor([&] { return CanvasMismatches(*window, expected) == 0; }, 8000);
  if (painted) {
    const desktop::Rect c = desktop::ClientRect(*window);
    const auto f = desktop::FrameExtents(*window).value_or(desktop::Frame{});
    desktop::Shell("/usr/bin/import -window root -crop " +
                   std::to_string(c.width + f.left + f.right) + "x" +
                   std::to_string(c.height + f.top + f.bottom) + "+" +
                   std::to_string(c.x - f.left) + "+" + std::to_string(c.y - f.top) + " '" +
                   target + "'");
  }
  desktop::Kill(child);
  ASSERT_TRUE(painted);
  EXPECT_FALSE(desktop::ReadFile(target).empty());
}

}  // namespace
