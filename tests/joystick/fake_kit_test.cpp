// Every kit family struck on a faked kit that SDL's own Linux joystick code reads (evdev through
// fake_kit.c, loaded into the real player), heard through SDL's disk audio output: each voice of
// the test set is a tone of its own, so the recording tells which voice every strike played. And
// the kit's device waking the loop of the player without its timer, before and after the kit is
// unplugged and plugged in again.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/layout.h"
#include "desktop.h"
#include "sound_writer.h"
#include "tone.h"
#include "voices/voice_files.h"

namespace {

constexpr int kOutputRate = 48000;  // the disk driver's float32 stereo frames
constexpr int kWindow = 480;        // 10 ms; every tone sits on a whole multiple of 100 Hz
constexpr double kPresent = 0.1;    // a tone counts as sounding above a third of its amplitude

struct Voice {
  VoiceId id;
  const char* name;
  double hz;
};
constexpr Voice kVoices[] = {{VoiceId::Blue, "Blue", 700},     {VoiceId::Green, "Green", 900},
                             {VoiceId::Red, "Red", 500},       {VoiceId::Yellow, "Yellow", 1100},
                             {VoiceId::Bass, "Bass", 1700},    {VoiceId::Orange, "Orange", 1300}};

std::vector<float> Tone(double hz) {
  constexpr int rate = 48000, n = rate / 10, fade = rate / 200;  // 100 ms, 5 ms fades
  std::vector<float> samples;
  for (int i = 0; i < n; ++i) {
    const double envelope = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
    samples.push_back(float(0.3 * envelope * std::sin(2 * std::numbers::pi * hz * i / rate)));
  }
  return samples;
}

// Listens to a recording as it grows: the voices whose tones start in it, in time order. Each look
// analyses only the windows written since the last one.
class Listener {
 public:
  explicit Listener(std::string path) : path_(std::move(path)) {}

  const std::vector<std::string>& Heard() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(windows_ * kWindow * 8));
    std::vector<char> bytes(kWindow * 8);
    std::vector<float> left(kWindow);
    while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
      for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], &bytes[i * 8], 4);
      for (std::size_t v = 0; v < std::size(kVoices); ++v) {
        const bool is = tone::Amplitude(left, 0, kVoices[v].hz, kOutputRate, kWindow) > kPresent;
        if (is && !sounding_[v]) heard_.push_back(kVoices[v].name);
        sounding_[v] = is;
      }
      ++windows_;
    }
    return heard_;
  }

  // No voice sounding at the end of what was analysed.
  bool Silent() const {
    return std::none_of(sounding_.begin(), sounding_.end(), [](bool on) { return on; });
  }

 private:
  std::string path_;
  std::size_t windows_ = 0;
  std::array<bool, std::size(kVoices)> sounding_{};
  std::vector<std::string> heard_;
};

// Key codes as the kernel's drivers give them.
// hid-generic: the HID buttons of a PlayStation kit from BTN_TRIGGER on (button i is 0x120 + i).
constexpr int Hid(int button) { return BTN_TRIGGER + button; }
const std::string kHidKeys =
    "0x120,0x121,0x122,0x123,0x124,0x125,0x126,0x127,0x128,0x129,0x12a,0x12b,0x12c";
const std::string kHidAxes = "0,1,2,5,16,17";
// xpad: A, B, X, Y, LB, RB, Back, Start, Guide, stick clicks, and the d-pad as four buttons.
const std::string kXpadKeys =
    "0x130,0x131,0x133,0x134,0x136,0x137,0x13a,0x13b,0x13c,0x13d,0x13e,0x2c0,0x2c1,0x2c2,0x2c3";
const std::string kXpadAxes = "0,1,2,3,4,5";
constexpr int kDpadUp = BTN_TRIGGER_HAPPY3, kDpadDown = BTN_TRIGGER_HAPPY4;

struct Strike {
  std::vector<int> keys;  // down together, then up together
  std::size_t plays = 1;  // the number of voices it plays
};
const std::size_t kSilent = 0;

struct KitCase {
  const char* name;
  const char* id;  // vendor:product
  std::string keys, axes, held;
  std::vector<Strike> strikes;
  std::vector<std::string> heard;
};

void PrintTo(const KitCase& c, std::ostream* os) { *os << c.name; }

// One frame: the keys changed together, then SYN_REPORT, written at once (as the kernel hands a
// report's events to its readers together).
void Send(int fifo, const std::vector<int>& keys, int value) {
  std::vector<input_event> frame;
  for (const int key : keys) {
    frame.push_back({});
    frame.back().type = EV_KEY;
    frame.back().code = static_cast<unsigned short>(key);
    frame.back().value = value;
  }
  frame.push_back({});
  frame.back().type = EV_SYN;
  frame.back().code = SYN_REPORT;
  const auto bytes = static_cast<ssize_t>(frame.size() * sizeof frame[0]);
  ASSERT_EQ(write(fifo, frame.data(), static_cast<std::size_t>(bytes)), bytes);
}

// A sanitized player would refuse a library preloaded ahead of the sanitizer's runtime.
std::string AsanOptions() {
  const char* own = std::getenv("ASAN_OPTIONS");
  return std::string(own && *own ? std::string(own) + ":" : "") + "verify_asan_link_order=0";
}

// The player started with a faked kit (node event0 in the folder that stands for /dev/input) and
// the test set, its sound written by SDL's disk output.
class PlayerWithKit {
 public:
  // `executable`: the player's path.
  PlayerWithKit(const std::string& executable, const KitCase& kit) {
    const std::string set = dir_.path() + "/sets/Kit";
    desktop::MakeDir(dir_.path() + "/sets");
    desktop::MakeDir(set);
    for (const Voice& v : kVoices) {
      soundwriter::WriteFile(set + "/" + VoiceFileName(v.id),
                             soundwriter::WavBytes(16, 1, 48000, Tone(v.hz)));
    }
    // Beside its sets, as the program is installed.
    const std::string exe =
        dir_.path() + "/" + std::filesystem::path(executable).filename().string();
    std::filesystem::copy_file(executable, exe);
    desktop::MakeDir(Nodes());
    PlugIn(0);
    const std::string feedPath = dir_.path() + "/feed";
    EXPECT_EQ(mkfifo(feedPath.c_str(), 0600), 0);
    child_ = desktop::Start(exe, {}, dir_.path(), dir_.path(),
                            {{"FAKE_KIT_DIR", Nodes()},
                             {"FAKE_KIT_FEED", feedPath},
                             {"FAKE_KIT_LOG", dir_.path() + "/opens"},
                             {"SDL_JOYSTICK_DISABLE_UDEV", "1"},
                             {"SDL_JOYSTICK_HIDAPI", "0"},
                             {"LD_PRELOAD", BTRX_FAKE_KIT_LIBRARY},
                             {"FAKE_KIT_ID", kit.id},
                             {"FAKE_KIT_NAME", kit.name},
                             {"FAKE_KIT_KEYS", kit.keys},
                             {"FAKE_KIT_ABS", kit.axes},
                             {"FAKE_KIT_HELD", kit.held},
                             {"SDL_AUDIODRIVER", "disk"},
                             {"ASAN_OPTIONS", AsanOptions()},
                             {"SDL_DISKAUDIOFILE", audio_}});
    window_ = desktop::FindWindow(child_.pid, "BTRX Drums", 10000);
    if (!window_) return;
    // The sound output runs once the set is loaded.
    const auto playing = [&] { return desktop::ReadFile(audio_).size() > 8 * 4800; };
    if (!desktop::WaitFor(playing, 10000)) return;
    feed_ = open(feedPath.c_str(), O_WRONLY | O_CLOEXEC);
  }

  ~PlayerWithKit() {
    if (feed_ >= 0) close(feed_);
    if (child_.pid > 0 && !ended_) desktop::Kill(child_);
  }

  // Up and running: the window shown, the sound output running, the feed open.
  bool Running() const { return window_ && feed_ >= 0; }
  std::string Problem() const { return "not running; standard error: " + child_.Stderr(); }
  unsigned long Window() const { return *window_; }
  int Feed() const { return feed_; }

  // Sends one frame (Send) and counts it.
  void Frame(const std::vector<int>& keys, int value) {
    Send(feed_, keys, value);
    ++framesSent_;
  }
  // Until the player has taken every frame sent so far: the kit's log says that each of its
  // queues has been read up to the last of them (SDL's, read by the pad scan, which counts the
  // frame's presses in that same read, and the player's own watch).
  bool WaitTaken() {
    return desktop::WaitFor([&] { return Taken() >= framesSent_; }, 20000);
  }
  long Taken() const {
    const std::string log = desktop::ReadFile(dir_.path() + "/opens");
    const auto at = log.rfind("taken ");
    return at == std::string::npos ? 0 : std::atol(log.c_str() + at + 6);
  }

  // The voices heard so far, in order.
  std::vector<std::string> Heard() { return listener_.Heard(); }
  bool WaitHeard(std::size_t voices) {
    return desktop::WaitFor([&] { return Heard().size() >= voices; }, 20000);
  }
  // Until the voices heard have ended in the recording.
  bool WaitSilent() {
    return desktop::WaitFor(
        [&] {
          listener_.Heard();
          return listener_.Silent();
        },
        20000);
  }

  // The kit's device node /dev/input/eventN appears, as when the kit is plugged in.
  void PlugIn(int node) { desktop::WriteFile(Node(node), ""); }
  // The kit goes: its node disappears, the devices opened on it fail from now on, and their
  // readers are woken.
  void Unplug(int node) {
    ASSERT_EQ(unlink(Node(node).c_str()), 0);
    input_event unplug{};
    unplug.type = 0xffff;
    ASSERT_EQ(write(feed_, &unplug, sizeof unplug), static_cast<ssize_t>(sizeof unplug));
  }
  // How often the kit's node was opened so far (by SDL and by the player).
  int Opens(int node) const {
    const std::string log = desktop::ReadFile(dir_.path() + "/opens");
    const std::string line = "open /dev/input/event" + std::to_string(node) + "\n";
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      ++count;
    }
    return count;
  }

  // Closes the window as the user does; the player must end with status 0.
  void Close() {
    desktop::Keys(*window_, "alt+F4");
    const auto status = desktop::WaitExit(child_, 10000);
    ended_ = status.has_value();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0) << child_.Stderr();
  }

 private:
  std::string Nodes() const { return dir_.path() + "/input"; }
  std::string Node(int node) const { return Nodes() + "/event" + std::to_string(node); }

  desktop::TempDir dir_;
  std::string audio_ = dir_.path() + "/audio.raw";
  desktop::Child child_;
  Listener listener_{audio_};
  std::optional<unsigned long> window_;
  int feed_ = -1;
  long framesSent_ = 0;
  bool ended_ = false;
};

class FakedKit : public testing::TestWithParam<KitCase> {};

TEST_P(FakedKit, EveryPadCymbalAndKickPlaysItsOwnVoice) {
  const KitCase& c = GetParam();
  PlayerWithKit player(desktop::BuildBinDir() + "/btrx-drums", c);
  ASSERT_TRUE(player.Running()) << player.Problem();
  // A strike holds its keys until the player has taken them, and, when it plays, until its voice
  // is heard. The next strike waits until the player has taken the release, and until the voices
  // heard have ended in the recording, so that a voice's tone (100 ms) is heard apart from the
  // next strike's, its own included.
  std::size_t voices = 0;
  for (const auto& strike : c.strikes) {
    player.Frame(strike.keys, 1);
    voices += strike.plays;
    EXPECT_TRUE(player.WaitTaken()) << "the press was not read; " << player.Taken() << " were";
    if (strike.plays > 0) {
      EXPECT_TRUE(player.WaitHeard(voices)) << "not heard";
    }
    player.Frame(strike.keys, 0);
    EXPECT_TRUE(player.WaitTaken()) << "the release was not read";
    EXPECT_TRUE(player.WaitSilent());
  }
  player.Close();
  EXPECT_EQ(player.Heard(), c.heard);
}

// A flag alone, the pad flag with no colour, held buttons and the d-pad play nothing: their
// strikes stand between others, so that a voice they played would show in the order heard.
INSTANTIATE_TEST_SUITE_P(
    Families, FakedKit,
    testing::Values(
        KitCase{"Guitar Hero drums PS3",
                "12ba:0120",
                kHidKeys,
                kHidAxes,
                "",
                {{{Hid(0)}}, {{Hid(1)}}, {{Hid(2)}}, {{Hid(3)}}, {{Hid(4)}}, {{Hid(5)}}},
                {"Blue", "Green", "Red", "Yellow", "Bass", "Orange"}},
        KitCase{"Rock Band drums PS3",
                "12ba:0210",
                kHidKeys,
                kHidAxes,
                "",
                {{{Hid(0), Hid(10)}},
                 {{Hid(1), Hid(10)}},
                 {{Hid(2), Hid(10)}},
                 {{Hid(3), Hid(10)}},
                 {{Hid(4)}},
                 {{Hid(11)}, kSilent},  // the cymbal flag alone
                 {{Hid(5)}},
                 {{Hid(10)}, kSilent},  // the pad flag alone
                 {{Hid(3), Hid(11)}},
                 {{Hid(0), Hid(11)}},
                 {{Hid(1), Hid(11)}}},
                {"Blue", "Green", "Red", "Yellow", "Bass", "Bass", "Yellow", "Orange", "Orange"}},
        KitCase{"Rock Band drums Xbox 360",
                "1bad:0003",
                kXpadKeys,
                kXpadAxes,
                "",
                {{{BTN_X, BTN_THUMBR}},
                 {{BTN_A, BTN_THUMBR}},
                 {{BTN_B, BTN_THUMBR}},
                 {{BTN_Y, BTN_THUMBR}},
                 {{BTN_TL}},
                 {{BTN_TR}, kSilent},  // the cymbal flag alone
                 {{BTN_THUMBL}},
                 {{BTN_THUMBR}, kSilent},  // the pad flag alone
                 {{BTN_Y, BTN_TR, kDpadUp}},
                 {{BTN_X, BTN_TR, kDpadDown}},
                 {{BTN_A, BTN_TR}},
                 {{kDpadUp}, kSilent},
                 {{BTN_START}, kSilent}},
                {"Blue", "Green", "Red", "Yellow", "Bass", "Bass", "Yellow", "Orange", "Orange"}},
        // The five-lane kit holds its left stick click down for good.
        KitCase{"Guitar Hero drums Xbox 360 wireless receiver",
                "045e:02a1",
                kXpadKeys,
                kXpadAxes,
                "0x13d",
                {{{BTN_X}},
                 {{BTN_A}},
                 {{BTN_B}},
                 {{BTN_Y}},
                 {{BTN_TL}},
                 {{BTN_START}, kSilent},
                 {{BTN_TR}}},
                {"Blue", "Green", "Red", "Yellow", "Bass", "Orange"}},
        KitCase{"Rock Band drums Xbox 360 wireless receiver",
                "045e:02a1",
                kXpadKeys,
                kXpadAxes,
                "",
                {{{BTN_X, BTN_THUMBR}},
                 {{BTN_A, BTN_THUMBR}},
                 {{BTN_B, BTN_THUMBR}},
                 {{BTN_Y, BTN_THUMBR}},
                 {{BTN_TL}},
                 {{BTN_THUMBL}},
                 {{BTN_THUMBR}, kSilent},  // the pad flag alone
                 {{BTN_Y, BTN_TR, kDpadUp}},
                 {{BTN_X, BTN_TR, kDpadDown}},
                 {{BTN_A, BTN_TR}},
                 {{BTN_TR}}},  // alone: a five-lane kit's orange cymbal, as far as can be told
                {"Blue", "Green", "Red", "Yellow", "Bass", "Bass", "Yellow", "Orange", "Orange",
                 "Orange"}},
        KitCase{"Rock Band 4 drums PS4",
                "0738:8262",
                kHidKeys + ",0x12d",
                kHidAxes,
                "",
                {{{Hid(0)}},
                 {{Hid(1)}},
                 {{Hid(2)}},
                 {{Hid(3)}},
                 {{Hid(4)}},
                 {{Hid(9)}, kSilent},  // Options
                 {{Hid(5)}}},
                {"Blue", "Green", "Red", "Yellow", "Bass", "Bass"}}));

// The player without its timer: only input wakes its loop. A strike is played only when the kit's
// device wakes it (no tick scans the pads instead), also once the kit was unplugged and plugged in
// again (a new device node, that the player must open and watch).
TEST(FakedKitDevice, StrikesWakeTheLoopThroughTheDeviceAlsoAfterThePlugComesBack) {
  const KitCase kit{"Guitar Hero drums PS3", "12ba:0120", kHidKeys, kHidAxes, "", {}, {}};
  PlayerWithKit player(BTRX_UNTIMED_PLAYER, kit);
  ASSERT_TRUE(player.Running()) << player.Problem();
  player.Frame({Hid(1)}, 1);
  EXPECT_TRUE(player.WaitHeard(1)) << "a strike did not wake the loop";
  player.Frame({Hid(1)}, 0);
  const int opensAtStart = player.Opens(0);

  // Unplugged: the player finds out through the device itself (its reads fail). Back under a new
  // node: a click on the canvas wakes the loop, whose pad scan finds the kit again and opens it
  // as often as at the start (the joystick library and the player's own watch).
  player.Unplug(0);
  player.PlugIn(1);
  desktop::Click(player.Window(), kCanvasRect.x + kCanvasRect.width / 2,
                 kCanvasRect.y + kCanvasRect.height / 2);
  const bool reopened = desktop::WaitFor([&] { return player.Opens(1) >= opensAtStart; }, 5000);
  EXPECT_TRUE(reopened) << "the kit plugged in again was opened " << player.Opens(1)
                        << " times, at the start " << opensAtStart;
  player.Frame({Hid(2)}, 1);
  EXPECT_TRUE(player.WaitHeard(2)) << "a strike after the kit came back did not wake the loop";
  player.Frame({Hid(2)}, 0);
  player.Close();
  EXPECT_EQ(player.Heard(), (std::vector<std::string>{"Green", "Red"}));
}

}  // namespace
