// The joystick facility with SDL's virtual controllers: enumeration and names, press counts per
// button and port, controllers unplugged and plugged in again.
#include "joystick/joystick.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "joystick/virtual_controllers.h"

namespace {

namespace vc = virtual_controllers;

using joystick::TakePressCounts;

// The counts of one read: one press for every button listed (a button listed twice, two).
joystick::PressCounts Presses(std::initializer_list<int> buttons) {
  joystick::PressCounts counts{};
  for (const int button : buttons) ++counts[static_cast<std::size_t>(button)];
  return counts;
}

class Joystick : public testing::Test {
 protected:
  void SetUp() override { joystick::Init(); }
  void TearDown() override {
    for (int controller : attached_) vc::Unplug(controller);
    joystick::ControllerCount();  // lets go of the ports
  }

  int Attach(const std::string& name) {
    const int controller = vc::Attach(name);
    EXPECT_GE(controller, 0) << "SDL refused a virtual controller";
    attached_.push_back(controller);
    return controller;
  }

  void Press(int controller, int button, bool down = true) {
    ASSERT_TRUE(vc::SetButton(controller, button, down));
  }

 private:
  std::vector<int> attached_;
};

TEST_F(Joystick, NoControllerCountsZero) {
  EXPECT_EQ(joystick::ControllerCount(), 0);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  EXPECT_EQ(joystick::ControllerName(0), "");
}

TEST_F(Joystick, InitTwiceKeepsWorking) {
  joystick::Init();
  const int kit = Attach("Kit");
  ASSERT_EQ(joystick::ControllerCount(), 1);
  Press(kit, 1);
  EXPECT_EQ(TakePressCounts(0), Presses({1}));
}

TEST_F(Joystick, ControllersListedInOrderWithTheirNames) {
  Attach("Kit Alpha");
  Attach("Kit Beta");
  Attach("Trommeln \xC3\xBC\xE2\x82\xAC");  // UTF-8 passes through unchanged
  ASSERT_EQ(joystick::ControllerCount(), 3);
  EXPECT_EQ(joystick::ControllerName(0), "Kit Alpha");
  EXPECT_EQ(joystick::ControllerName(1), "Kit Beta");
  EXPECT_EQ(joystick::ControllerName(2), "Trommeln \xC3\xBC\xE2\x82\xAC");
  EXPECT_EQ(joystick::ControllerName(3), "");
  EXPECT_EQ(joystick::ControllerName(-1), "");
  // Virtual controllers have no input device behind them: nothing to watch.
  EXPECT_EQ(joystick::DevicePath(0), "");
  std::vector<int> watched;
  const auto record = [&](int fd) { watched.push_back(fd); };
  joystick::WatchInputs(record, record);
  EXPECT_TRUE(watched.empty());
  joystick::WatchInputs({}, {});
}

TEST_F(Joystick, EachPortCountsItsOwnController) {
  const int first = Attach("First");
  const int second = Attach("Second");
  ASSERT_EQ(joystick::ControllerCount(), 2);
  Press(second, 2);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  EXPECT_EQ(TakePressCounts(1), Presses({2}));
  Press(first, 4);
  EXPECT_EQ(TakePressCounts(1), Presses({}));
  EXPECT_EQ(TakePressCounts(0), Presses({4}));
}

TEST_F(Joystick, HeldButtonCountsOnceAndAgainAfterRelease) {
  const int kit = Attach("Kit");
  ASSERT_EQ(joystick::ControllerCount(), 1);
  Press(kit, 3);
  EXPECT_EQ(TakePressCounts(0), Presses({3}));
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  Press(kit, 3, false);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  Press(kit, 3);
  EXPECT_EQ(TakePressCounts(0), Presses({3}));
}

// A read takes every button's presses since the last one, each change as the controller reported
// it, and leaves none for the next.
TEST_F(Joystick, EveryReadTakesEveryButtonsPresses) {
  const int kit = Attach("Kit");
  ASSERT_EQ(joystick::ControllerCount(), 1);
  Press(kit, 0);
  Press(kit, 15);
  Press(kit, 0, false);
  Press(kit, 0);
  EXPECT_EQ(TakePressCounts(0), Presses({0, 0, 15}));
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  Press(kit, 15, false);
  Press(kit, 15);
  Press(kit, 7);
  EXPECT_EQ(TakePressCounts(0), Presses({7, 15}));
}

TEST_F(Joystick, PortsAboveFifteenAreListedButNeverRead) {
  std::vector<int> kits;
  for (int i = 0; i < 17; ++i) kits.push_back(Attach("Kit " + std::to_string(i)));
  ASSERT_EQ(joystick::ControllerCount(), 17);
  EXPECT_EQ(joystick::ControllerName(16), "Kit 16");
  Press(kits[15], 1);
  Press(kits[16], 1);
  EXPECT_EQ(TakePressCounts(15), Presses({1}));
  EXPECT_EQ(TakePressCounts(16), Presses({}));
}

TEST_F(Joystick, EnumeratingAgainStartsFromAllUp) {
  const int kit = Attach("Kit");
  ASSERT_EQ(joystick::ControllerCount(), 1);
  Press(kit, 1);
  EXPECT_EQ(TakePressCounts(0), Presses({1}));
  ASSERT_EQ(joystick::ControllerCount(), 1);
  EXPECT_EQ(TakePressCounts(0), Presses({1}));  // held through the enumeration: seen down anew
}

TEST_F(Joystick, UnpluggedControllerReadsNothingAndComesBack) {
  const int kit = Attach("Kit");
  ASSERT_EQ(joystick::ControllerCount(), 1);
  Press(kit, 1);
  EXPECT_EQ(TakePressCounts(0), Presses({1}));
  ASSERT_TRUE(vc::Unplug(kit));
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  EXPECT_EQ(TakePressCounts(0), Presses({}));

  // Back with the pad still down: no new press, since it was down at the last read.
  const int again = Attach("Kit");
  Press(again, 1);
  Press(again, 2);
  EXPECT_EQ(TakePressCounts(0), Presses({2}));
  Press(again, 1, false);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  Press(again, 1);
  EXPECT_EQ(TakePressCounts(0), Presses({1}));
  EXPECT_EQ(joystick::ControllerName(0), "Kit");
}

TEST_F(Joystick, AnotherControllerDoesNotTakeAnUnpluggedPort) {
  const int kit = Attach("Kit");
  ASSERT_EQ(joystick::ControllerCount(), 1);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  ASSERT_TRUE(vc::Unplug(kit));
  const int stranger = Attach("Other Kit");
  Press(stranger, 1);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
}

TEST_F(Joystick, ReturningTwinTakesOnlyItsOwnPort) {
  const int left = Attach("Twin");
  const int right = Attach("Twin");
  ASSERT_EQ(joystick::ControllerCount(), 2);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  EXPECT_EQ(TakePressCounts(1), Presses({}));
  ASSERT_TRUE(vc::Unplug(right));
  EXPECT_EQ(TakePressCounts(1), Presses({}));
  const int back = Attach("Twin");
  Press(back, 3);
  EXPECT_EQ(TakePressCounts(0), Presses({}));
  EXPECT_EQ(TakePressCounts(1), Presses({3}));
  Press(left, 4);
  EXPECT_EQ(TakePressCounts(0), Presses({4}));
  EXPECT_EQ(TakePressCounts(1), Presses({}));
}

// What tells a kit's family: the buttons held when the controller was found (virtual controllers
// have no USB ids).
TEST_F(Joystick, IdentityTellsTheButtonsHeldAtRest) {
  const int kit = Attach("Kit");
  Attach("Other Kit");
  Press(kit, 9);
  Press(kit, 2);
  ASSERT_EQ(joystick::ControllerCount(), 2);
  EXPECT_EQ(joystick::Identity(0).heldAtRest, (1u << 9) | (1u << 2));
  EXPECT_EQ(joystick::Identity(1).heldAtRest, 0u);
  EXPECT_EQ(joystick::Identity(0).vendor, 0);
  EXPECT_EQ(joystick::Identity(2).heldAtRest, 0u);
  EXPECT_EQ(joystick::Identity(-1).product, 0);
  // Held at rest still counts as a press at the first read: the press counting is unchanged.
  EXPECT_EQ(TakePressCounts(0), Presses({2, 9}));
}

// SDL's HIDAPI drivers would renumber some kits' buttons: off, unless the user set one of SDL's
// own hints for them. Each case starts the facility in a process of its own.
TEST(JoystickHints, HidapiDriversOffUnlessTheUserAsks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("SDL_JOYSTICK_HIDAPI");
        unsetenv("SDL_JOYSTICK_HIDAPI_PS4");
        joystick::Init();
        const char* hint = SDL_GetHint(SDL_HINT_JOYSTICK_HIDAPI);
        std::exit(hint && std::string(hint) == "0" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        unsetenv("SDL_JOYSTICK_HIDAPI");
        setenv("SDL_JOYSTICK_HIDAPI_PS4", "1", 1);
        joystick::Init();
        std::exit(SDL_GetHint(SDL_HINT_JOYSTICK_HIDAPI) == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("SDL_JOYSTICK_HIDAPI", "1", 1);
        joystick::Init();
        const char* hint = SDL_GetHint(SDL_HINT_JOYSTICK_HIDAPI);
        std::exit(hint && std::string(hint) == "1" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
