// Events posted from other threads wake the waiting loop and join the queue on the program's
// thread, coalescing on the way: the controller reader's and a virtual kit's way in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "gui/gui.h"

namespace {

const int kKit = 0, kOther = 0;

TEST(PostFromAnyThread, WakesTheWaitAndCoalesces) {
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  gui::Init();
  // Posted while the program's thread is not waiting: all of it is there at the next wait, one
  // controller input for the three.
  std::thread([] {
    for (int i = 0; i < 3; ++i) gui::PostFromAnyThread({gui::EventKind::ControllerInput, &kKit, i});
    gui::PostFromAnyThread({gui::EventKind::Other, &kOther, 7});
  }).join();
  gui::Event first = gui::WaitEvent();
  EXPECT_EQ(first.kind, gui::EventKind::ControllerInput);
  EXPECT_EQ(first.source, &kKit);
  EXPECT_EQ(first.data, 2);
  const gui::Event second = gui::WaitEvent();
  EXPECT_EQ(second.source, &kOther);

  // Posted while the program's thread waits: the wait ends with it.
  std::thread poster([] { gui::PostFromAnyThread({gui::EventKind::ControllerInput, &kKit, 9}); });
  const gui::Event woken = gui::WaitEvent();
  poster.join();
  EXPECT_EQ(woken.kind, gui::EventKind::ControllerInput);
  EXPECT_EQ(woken.data, 9);
}

}  // namespace
