// The loop's dispatch on the real controls (offscreen window system).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/controls.h"
#include "app/event_loop.h"

namespace {

class Dispatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Init();
    CreateWindowAndControls();
  }
  // Lets the window system settle, then empties the queue.
  void SetUp() override {
    gui::RunLater(50, [] { gui::PostEvent({gui::EventKind::Other, nullptr, -1}); });
    while (gui::WaitEvent().data != -1) {
    }
  }
};

TEST_F(Dispatch, TickQueuesACanvasPaintRequestAtOnce) {
  EXPECT_TRUE(DispatchEvent({gui::EventKind::TimerTick, gui::TimerSource(), 1}));
  gui::PostEvent({gui::EventKind::Other, nullptr, -2});
  const gui::Event next = gui::WaitEvent();
  EXPECT_EQ(next.kind, gui::EventKind::CanvasPaint);
  EXPECT_EQ(next.source, static_cast<const void*>(Canvas));
}

TEST_F(Dispatch, CloseRequestEndsTheLoopAndNothingElseDoes) {
  EXPECT_FALSE(DispatchEvent({gui::EventKind::WindowClose, MainWindow, 0}));
  for (auto kind : {gui::EventKind::MouseDown, gui::EventKind::WindowMoved,
                    gui::EventKind::ControllerInput, gui::EventKind::Other})
    EXPECT_TRUE(DispatchEvent({kind, Canvas, 1}));
  // A choice in the controller list is only read back by the pad scan.
  gui::AppendItem(ControllerList, "Kit");
  EXPECT_TRUE(DispatchEvent({gui::EventKind::ListAction, ControllerList, 0}));
}

}  // namespace
