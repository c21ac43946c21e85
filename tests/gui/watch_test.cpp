// A watched descriptor wakes the event loop with one controller-input event per burst of input,
// and stops being watched once it ends.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/gui.h"

namespace {

const int kSource = 0;
const void* const source = &kSource;

// The event after everything the window system has to say right now.
gui::Event NextAfterSettling() {
  gui::RunLater(30, [] { gui::PostEvent({gui::EventKind::Other, nullptr, -1}); });
  return gui::WaitEvent();
}

TEST(WatchDescriptor, InputWakesTheLoopOnceAndEndStopsTheWatch) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::Init();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  gui::WatchDescriptor(fds[0], source);

  ASSERT_EQ(write(fds[1], "abcdef", 6), 6);
  const gui::Event woke = gui::WaitEvent();
  EXPECT_EQ(woke.kind, gui::EventKind::ControllerInput);
  EXPECT_EQ(woke.source, source);
  EXPECT_EQ(NextAfterSettling().data, -1) << "the input was taken: no second wake for it";

  close(fds[1]);  // the device goes away
  EXPECT_EQ(gui::WaitEvent().kind, gui::EventKind::ControllerInput);
  EXPECT_EQ(NextAfterSettling().data, -1) << "an ended descriptor does not keep waking the loop";
  gui::UnwatchDescriptor(fds[0]);
  close(fds[0]);
}

}  // namespace
