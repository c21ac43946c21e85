// The controller list and the pad scan with SDL's virtual controllers and real (offscreen) list
// widgets. PlayVoice is recorded here in place of the voice bank, so that the order in which
// voices start can be checked.
#include "pads/pads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/layout.h"
#include "gui/gui.h"
#include "joystick/after_read.h"
#include "joystick/joystick.h"
#include "joystick/virtual_controllers.h"

namespace {
std::vector<VoiceId> played;
}  // namespace

void PlayVoice(VoiceId voice) { played.push_back(voice); }

// A voice in a failure's message: by its file's name.
void PrintTo(VoiceId voice, std::ostream* os) { *os << VoiceFileName(voice); }

namespace {

namespace vc = virtual_controllers;

struct Stopped {
  std::string text;
};

class Pads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gui::Init();
    gui::SetStartupStopHandler([](const std::string& text) { throw Stopped{text}; });
    joystick::Init();
    MainWindow = gui::CreateTopLevelWindow("BTRX Drums", kWindowRect.x, kWindowRect.y,
                                           kWindowRect.width, kWindowRect.height);
  }

  void SetUp() override {
    ControllerList = gui::CreateList(MainWindow, kControllerListRect.x, kControllerListRect.y,
                                     kControllerListRect.width, kControllerListRect.height);
    played.clear();
  }

  void TearDown() override {
    joystick::AfterEachRead({});
    for (int controller : attached_) vc::Unplug(controller);
    joystick::ControllerCount();  // lets go of the ports
  }

  // Attaches the kits and lists them, as start-up does.
  std::vector<int> ListKits(const std::vector<std::string>& names) {
    std::vector<int> kits;
    for (const std::string& name : names) {
      kits.push_back(vc::Attach(name));
      EXPECT_GE(kits.back(), 0) << "SDL refused a virtual controller";
      attached_.push_back(kits.back());
    }
    ListControllers();
    return kits;
  }

  // Attaches a kit of a known family, by its USB ids, and lists it.
  int ListKitOfFamily(std::uint16_t vendor, std::uint16_t product) {
    const int kit = vc::Attach("Drums", vendor, product);
    EXPECT_GE(kit, 0) << "SDL refused a virtual controller";
    attached_.push_back(kit);
    ListControllers();
    return kit;
  }

  void Press(int kit, int button, bool down = true) {
    ASSERT_TRUE(vc::SetButton(kit, button, down));
  }

  std::vector<VoiceId> Scan() {
    played.clear();
    ScanPads();
    return played;
  }

 private:
  std::vector<int> attached_;
};

using V = std::vector<VoiceId>;

TEST_F(Pads, NoControllerStopsWithItsMessage) {
  try {
    ListControllers();
    FAIL() << "start-up went on without a controller";
  } catch (const Stopped& stop) {
    EXPECT_EQ(stop.text, "No joystick found!");
  }
  EXPECT_EQ(gui::ItemCount(ControllerList), 0);
  EXPECT_EQ(gui::SelectedIndex(ControllerList), -1);
}

TEST_F(Pads, ControllersListedInOrderFirstSelected) {
  ListKits({"Left Kit", "Middle Kit", "Right Kit"});
  ASSERT_EQ(gui::ItemCount(ControllerList), 3);
  EXPECT_EQ(gui::ItemText(ControllerList, 0), "Left Kit");
  EXPECT_EQ(gui::ItemText(ControllerList, 1), "Middle Kit");
  EXPECT_EQ(gui::ItemText(ControllerList, 2), "Right Kit");
  EXPECT_EQ(gui::SelectedIndex(ControllerList), 0);
}

TEST_F(Pads, TheSelectedControllerIsTheOneRead) {
  const auto kits = ListKits({"Left Kit", "Middle Kit", "Right Kit"});
  Press(kits[0], 3);
  Press(kits[1], 2);
  Press(kits[2], 4);
  EXPECT_EQ(Scan(), V{VoiceId::Yellow});
  gui::SelectItem(ControllerList, 2);
  EXPECT_EQ(Scan(), V{VoiceId::Bass});
  gui::ChooseItem(ControllerList, 1);
  EXPECT_EQ(Scan(), V{VoiceId::Red});
}

TEST_F(Pads, PadsStruckBeforeOneScanStartInPadMapOrder) {
  const auto kits = ListKits({"Kit"});
  for (int button = 5; button >= 0; --button) Press(kits[0], button);
  EXPECT_EQ(Scan(), (V{VoiceId::Green, VoiceId::Red, VoiceId::Yellow, VoiceId::Bass,
                       VoiceId::Orange, VoiceId::Blue}));
  EXPECT_EQ(Scan(), V{});  // all still held
}

TEST_F(Pads, ButtonsSixAndAbovePlayNothing) {
  const auto kits = ListKits({"Kit"});
  for (int button = 6; button < vc::kButtons; ++button) Press(kits[0], button);
  EXPECT_EQ(Scan(), V{});
  Press(kits[0], 0);
  EXPECT_EQ(Scan(), V{VoiceId::Blue});
}

TEST_F(Pads, HeldPadPlaysOnceAndAgainAfterRelease) {
  const auto kits = ListKits({"Kit"});
  Press(kits[0], 1);
  EXPECT_EQ(Scan(), V{VoiceId::Green});
  EXPECT_EQ(Scan(), V{});
  Press(kits[0], 1, false);
  EXPECT_EQ(Scan(), V{});
  Press(kits[0], 1);
  EXPECT_EQ(Scan(), V{VoiceId::Green});
}

// Strikes whose press and release both come while the loop is busy (no scan between them) still
// play: every press the controller reported counts, and a pad's voice starts once per scan.
struct BusyCase {
  const char* name;
  std::vector<std::pair<int, bool>> changes;  // button 0 to 5, down or up, in order
  std::vector<VoiceId> first, second;         // what the next two scans play
  friend void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }
};

class PadsWhileBusy : public Pads, public testing::WithParamInterface<BusyCase> {};

TEST_P(PadsWhileBusy, EveryStrikePlays) {
  const auto kits = ListKits({"Kit"});
  EXPECT_EQ(Scan(), V{});
  for (const auto& [button, down] : GetParam().changes) Press(kits[0], button, down);
  EXPECT_EQ(Scan(), GetParam().first);
  EXPECT_EQ(Scan(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Strikes, PadsWhileBusy,
    testing::Values(
        BusyCase{"PressAndReleasePlaysOnce", {{2, true}, {2, false}}, {VoiceId::Red}, {}},
        BusyCase{"TwoStrikesOfOnePadPlayOnce",
                 {{2, true}, {2, false}, {2, true}, {2, false}}, {VoiceId::Red}, {}},
        BusyCase{"StrikeThenHoldPlaysOnce", {{4, true}, {4, false}, {4, true}}, {VoiceId::Bass}, {}},
        BusyCase{"StrikesOfTwoPadsPlayInPadMapOrder",
                 {{0, true}, {0, false}, {1, true}, {1, false}},
                 {VoiceId::Green, VoiceId::Blue},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A controller chosen again is compared with what its last read found: a pad held since then
// plays nothing, one struck while the other controller was read and still down plays.
TEST_F(Pads, SwitchingAwayAndBackComparesWithTheLastRead) {
  const auto kits = ListKits({"First", "Second"});
  Press(kits[0], 5);
  EXPECT_EQ(Scan(), V{VoiceId::Orange});
  gui::ChooseItem(ControllerList, 1);
  Press(kits[0], 3);
  Press(kits[1], 0);
  EXPECT_EQ(Scan(), V{VoiceId::Blue});
  gui::ChooseItem(ControllerList, 0);
  EXPECT_EQ(Scan(), V{VoiceId::Yellow});
  EXPECT_EQ(Scan(), V{});
}

// A kit's report brings a cymbal's colour and the cymbal flag at once. Wherever the report comes
// among the player's reads of the controller, the scans take it whole: it plays the cymbal, once.
// It is delivered right after the n-th read from the case's start, for n from 1 to 16: more reads
// than a scan of these kits would make with a read for every button it asks (13 and 15). Every
// scan reads, so n + 1 scans have taken it in.
struct CymbalCase {
  const char* name;
  std::uint16_t vendor, product;
  int colour, cymbalFlag;
  friend void PrintTo(const CymbalCase& c, std::ostream* os) { *os << c.name; }
};

class PadsWithCymbals : public Pads, public testing::WithParamInterface<CymbalCase> {};

TEST_P(PadsWithCymbals, AReportBetweenTwoReadsPlaysItsCymbal) {
  const CymbalCase& c = GetParam();
  const int kit = ListKitOfFamily(c.vendor, c.product);
  ASSERT_EQ(joystick::Identity(0).vendor, c.vendor) << "the kit is not known by its ids";
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE("the report after read " + std::to_string(n));
    int reads = 0;
    joystick::AfterEachRead([&](int) {
      if (++reads != n) return;
      Press(kit, c.colour);
      Press(kit, c.cymbalFlag);
    });
    V heard;
    for (int scan = 0; scan <= n; ++scan) {
      const V played = Scan();
      heard.insert(heard.end(), played.begin(), played.end());
    }
    joystick::AfterEachRead({});
    EXPECT_EQ(heard, V{VoiceId::Orange});
    Press(kit, c.colour, false);
    Press(kit, c.cymbalFlag, false);
    EXPECT_EQ(Scan(), V{});
  }
}

// The blue and the green cymbal both sit where a five-lane kit has its orange cymbal. On the Xbox
// 360 wireless receiver the flag alone plays Orange too, so a report taken apart plays twice.
INSTANTIATE_TEST_SUITE_P(
    Families, PadsWithCymbals,
    testing::Values(CymbalCase{"RockBandPs3BlueCymbal", 0x12ba, 0x0210, 0, 11},
                    CymbalCase{"WirelessReceiver360GreenCymbal", 0x045e, 0x0719, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pads, UnpluggedControllerIsSilentUntilItComesBack) {
  const auto kits = ListKits({"Kit"});
  Press(kits[0], 4);
  EXPECT_EQ(Scan(), V{VoiceId::Bass});
  vc::Unplug(kits[0]);
  EXPECT_EQ(Scan(), V{});
  EXPECT_EQ(gui::ItemCount(ControllerList), 1);
  const int back = vc::Attach("Kit");
  ASSERT_GE(back, 0);
  Press(back, 4);  // down before and after: no press
  Press(back, 3);
  EXPECT_EQ(Scan(), V{VoiceId::Yellow});
  vc::Unplug(back);
}

TEST_F(Pads, NothingSelectedScansNothing) {
  ASSERT_EQ(gui::SelectedIndex(ControllerList), -1);
  EXPECT_EQ(Scan(), V{});
}

TEST_F(Pads, PortsAboveFifteenAreListedButNotRead) {
  std::vector<std::string> names;
  for (int i = 0; i < 17; ++i) names.push_back("Kit " + std::to_string(i));
  const auto kits = ListKits(names);
  ASSERT_EQ(gui::ItemCount(ControllerList), 17);
  Press(kits[16], 1);
  gui::SelectItem(ControllerList, 16);
  EXPECT_EQ(Scan(), V{});
  Press(kits[15], 1);
  gui::SelectItem(ControllerList, 15);
  EXPECT_EQ(Scan(), V{VoiceId::Green});
}

}  // namespace

namespace {

// A press on a virtual kit wakes the waiting loop with the controller list's input event, as a
// real kit's device does, with no timer running that could scan instead.
TEST_F(Pads, PressOnAVirtualKitWakesTheLoop) {
  const auto kits = ListKits({"Kit"});
  WatchControllers();
  gui::RunLater(20, [&] { Press(kits[0], 2); });
  // Should the press wake nothing, this ends the wait instead of hanging the test.
  static const int watchdog = 0;
  gui::RunLater(10000, [] { gui::PostEvent({gui::EventKind::Other, &watchdog, 0}); });
  // Events of the window's own making may come first.
  gui::Event event;
  do {
    event = gui::WaitEvent();
  } while (event.kind != gui::EventKind::ControllerInput && event.source != &watchdog);
  EXPECT_EQ(event.kind, gui::EventKind::ControllerInput);
  EXPECT_EQ(event.source, ControllerList);
  EXPECT_EQ(Scan(), V{VoiceId::Red});
}

}  // namespace
