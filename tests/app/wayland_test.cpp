// The player beside a Wayland compositor (a headless weston): where an X display answers too (a
// Wayland desktop with XWayland), the window opens on X, the only system that lets the program
// put it at its place; in a Wayland session without X it opens on Wayland. Either way start-up
// runs to its end and the program ends as usual.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "app/layout.h"
#include "desktop.h"
#include "step_kit.h"

namespace {

class WaylandSession : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(runtime_.path().c_str(), 0700), 0);
    compositor_ = desktop::Start(
        BTRX_WESTON, {"--backend=headless-backend.so", "--socket=" + kSocket, "--idle-time=0"},
        runtime_.path(), compositorOut_.path(),
        {{"XDG_RUNTIME_DIR", runtime_.path()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    const std::string socketPath = runtime_.path() + "/" + kSocket;
    const bool listening = desktop::WaitFor(
        [&] {
          struct stat info {};
          return stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
        },
        20000);
    ASSERT_TRUE(listening) << compositor_.Stderr() << compositor_.Stdout();
    desktop::MakeDir(dir_.path() + "/sets/Rock");
  }
  void TearDown() override {
    desktop::Kill(player_);
    desktop::Kill(compositor_);
  }

  // The virtual kit in the session, as a desktop starts it: the compositor named, no window
  // system asked for; `display` is the X display, empty for none. `steps`: driven step by step
  // (kit_.Send).
  void StartPlayer(const std::string& display, bool steps = false) {
    const std::string exe = desktop::CopyExecutable("btrx-drums-virtual", dir_.path());
    const std::vector<std::string> args = {"--controller", "Test Kit"};
    const std::map<std::string, std::string> env = {{"DISPLAY", display},
                              {"QT_QPA_PLATFORM", ""},
                              {"XDG_SESSION_TYPE", "wayland"},
                              {"XDG_CURRENT_DESKTOP", "KDE"},
                              {"XDG_RUNTIME_DIR", runtime_.path()},
                              {"WAYLAND_DISPLAY", kSocket},
                              {"SDL_AUDIODRIVER", "dummy"}};
    if (steps) kit_.Start(exe, args, dir_.path(), out_.path(), env);
    else player_ = desktop::Start(exe, args, dir_.path(), out_.path(), env);
  }

  std::string RockLine() const { return dir_.path() + "/sets/Rock/red.wav\r\n"; }

  const std::string kSocket = "btrx-wayland";
  desktop::TempDir runtime_, dir_, out_, compositorOut_;
  desktop::Child compositor_;
  desktop::StepKit kit_;
  desktop::Child& player_ = kit_.child;
};

TEST_F(WaylandSession, WithXTheWindowOpensOnXAtItsPlace) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display != nullptr && *display != '\0') << "the test's X server";
  StartPlayer(display);
  const auto window = desktop::FindWindow(player_.pid, "BTRX Drums");
  ASSERT_TRUE(window) << "no window on X; " << player_.Stderr();
  const auto frame = desktop::FrameExtents(*window);
  ASSERT_TRUE(frame) << "the window manager reports the frame";
  const auto client = desktop::ClientRect(*window);
  EXPECT_EQ(client.x - frame->left, kWindowRect.x);
  EXPECT_EQ(client.y - frame->top, kWindowRect.y);
  desktop::Keys(*window, "alt+F4");
  const auto status = desktop::WaitExit(player_, 5000);
  ASSERT_TRUE(status) << player_.Stderr();
  EXPECT_EQ(*status, 0) << player_.Stderr();
}

TEST_F(WaylandSession, WithoutXTheWindowOpensOnWayland) {
  StartPlayer("", true);
  // Acted on once start-up has run to its end.
  kit_.Send("close");
  const auto status = desktop::WaitExit(player_, 30000);
  ASSERT_TRUE(status) << "still running; " << player_.Stderr();
  EXPECT_EQ(*status, 0) << player_.Stderr();
  EXPECT_EQ(player_.Stdout(), RockLine()) << player_.Stderr();
}

}  // namespace
