// Every kit family struck on a faked kit that SDL's own Linux joystick code reads (evdev through
// fake_kit.c, loaded into the real player), heard through SDL's disk audio output: each voice of
// the test set is a tone of its own, so the recording tells which voice every strike played.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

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

// The voices whose tones start in the recording, in time order.
std::vector<std::string> Heard(const std::string& floatStereo) {
  std::vector<float> left(floatStereo.size() / 8);
  for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], &floatStereo[i * 8], 4);
  std::vector<std::pair<std::size_t, std::string>> onsets;
  for (const Voice& v : kVoices) {
    bool was = false;
    for (std::size_t w = 0; (w + 1) * kWindow <= left.size(); ++w) {
      const bool is = tone::Amplitude(left, w * kWindow, v.hz, kOutputRate, kWindow) > kPresent;
      if (is && !was) onsets.push_back({w, v.name});
      was = is;
    }
  }
  std::stable_sort(onsets.begin(), onsets.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& onset : onsets) names.push_back(onset.second);
  return names;
}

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

class FakedKit : public testing::TestWithParam<KitCase> {};

TEST_P(FakedKit, EveryPadCymbalAndKickPlaysItsOwnVoice) {
  const KitCase& c = GetParam();
  desktop::TempDir dir;
  const std::string set = dir.path() + "/sets/Kit";
  desktop::MakeDir(dir.path() + "/sets");
  desktop::MakeDir(set);
  for (const Voice& v : kVoices) {
    soundwriter::WriteFile(set + "/" + VoiceFileName(v.id),
                           soundwriter::WavBytes(16, 1, 48000, Tone(v.hz)));
  }
  const std::string exe = desktop::CopyExecutable("btrx-drums", dir.path());
  const std::string fifoPath = dir.path() + "/kit";
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
  const std::string audio = dir.path() + "/audio.raw";
  desktop::Child child = desktop::Start(exe, {}, dir.path(), dir.path(),
                                        {{"SDL_JOYSTICK_DEVICE", fifoPath},
                                         {"SDL_JOYSTICK_DISABLE_UDEV", "1"},
                                         {"SDL_JOYSTICK_HIDAPI", "0"},
                                         {"LD_PRELOAD", BTRX_FAKE_KIT_LIBRARY},
                                         {"FAKE_KIT_ID", c.id},
                                         {"FAKE_KIT_NAME", c.name},
                                         {"FAKE_KIT_KEYS", c.keys},
                                         {"FAKE_KIT_ABS", c.axes},
                                         {"FAKE_KIT_HELD", c.held},
                                         {"SDL_AUDIODRIVER", "disk"},
                                         {"ASAN_OPTIONS", AsanOptions()},
                                         {"SDL_DISKAUDIOFILE", audio}});
  const auto window = desktop::FindWindow(child.pid, "BTRX Drums", 10000);
  ASSERT_TRUE(window) << "no window; standard error: " << child.Stderr();
  // The sound output runs once the set is loaded.
  ASSERT_TRUE(desktop::WaitFor([&] { return desktop::ReadFile(audio).size() > 8 * 4800; }, 10000));
  const int fifo = open(fifoPath.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  // A strike that plays holds its keys until its voice is heard (a busy machine may hold up the
  // player's first scans); one that plays nothing holds them for several pad scans. Strikes lie
  // far enough apart that a voice's tone (100 ms) ends before it is struck again.
  std::size_t voices = 0;
  for (const auto& strike : c.strikes) {
    Send(fifo, strike.keys, 1);
    voices += strike.plays;
    if (strike.plays == 0) desktop::SleepMs(40);
    desktop::WaitFor([&] { return Heard(desktop::ReadFile(audio)).size() >= voices; }, 5000);
    Send(fifo, strike.keys, 0);
    desktop::SleepMs(200);
  }
  close(fifo);
  desktop::Keys(*window, "alt+F4");
  const auto status = desktop::WaitExit(child, 10000);
  if (!status) desktop::Kill(child);
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, 0) << child.Stderr();
  EXPECT_EQ(Heard(desktop::ReadFile(audio)), c.heard);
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

}  // namespace
