// A doorbell rung from other threads (and, on Linux, from a signal handler) wakes the waiting
// loop with its event, one for however many rings came before the loop took it: the audio
// output's way of telling the program of a change from a sound server's real-time thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "gui/gui.h"

namespace {

const int kBell = 0, kMarker = 0;
gui::Doorbell* bell = nullptr;

#ifndef _WIN32
void RingFromSignal(int) { gui::Ring(bell); }
#endif

TEST(Doorbell, RingsWakeTheWaitAndCoalesce) {
#ifndef _WIN32
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  EXPECT_EQ(gui::MakeDoorbell(gui::EventKind::AudioChange, &kBell), nullptr)
      << "a bell before the toolkit";
  gui::Ring(nullptr);  // nothing to ring
  gui::Init();
  bell = gui::MakeDoorbell(gui::EventKind::AudioChange, &kBell);
  ASSERT_NE(bell, nullptr);

  // Rung three times while the program's thread is not waiting: one event at the next wait, and
  // the marker posted afterwards comes next.
  std::thread([] {
    for (int i = 0; i < 3; ++i) gui::Ring(bell);
  }).join();
  const gui::Event rung = gui::WaitEvent();
  EXPECT_EQ(rung.kind, gui::EventKind::AudioChange);
  EXPECT_EQ(rung.source, &kBell);
  gui::PostFromAnyThread({gui::EventKind::Other, &kMarker, 1});
  EXPECT_EQ(gui::WaitEvent().source, &kMarker);

  // Rung while the program's thread waits: the wait ends with it.
  std::thread ringer([] { gui::Ring(bell); });
  const gui::Event woken = gui::WaitEvent();
  ringer.join();
  EXPECT_EQ(woken.kind, gui::EventKind::AudioChange);

#ifndef _WIN32
  // Rung from a signal handler.
  struct sigaction action {};
  action.sa_handler = RingFromSignal;
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
  raise(SIGUSR1);
  EXPECT_EQ(gui::WaitEvent().kind, gui::EventKind::AudioChange);
#endif
}

}  // namespace
