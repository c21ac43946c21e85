// The reader that counts presses between the program's reads, with a scripted button source in
// place of the device: each case is a timeline, one step a millisecond, of the buttons down (or a
// failed read) with the reader polling once a step, and the program's reads at some steps.
#include "joystick/press_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t B(int button) { return std::uint32_t{1} << button; }
constexpr std::int64_t kFail = -1;

// The counts of one take: one press for every button listed (a button listed twice, two).
joystick::PressCounts Presses(std::initializer_list<int> buttons) {
  joystick::PressCounts counts{};
  for (const int button : buttons) ++counts[static_cast<std::size_t>(button)];
  return counts;
}

struct Take {
  int atMs;
  joystick::PressCounts expected;
};

struct Case {
  std::string name;
  std::vector<std::int64_t> timeline;  // port 0's buttons at each millisecond, or kFail
  std::vector<Take> takes;             // the program's reads, made after that millisecond's poll
  int wakes;                           // wake-ups the reader made
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// A scripted source: port 0 follows the timeline; other ports have nothing down.
struct Script {
  const std::vector<std::int64_t>* timeline = nullptr;
  std::size_t now = 0;
  std::optional<std::uint32_t> Read(int port) const {
    if (port != 0) return 0;
    const std::int64_t state = (*timeline)[now];
    if (state == kFail) return std::nullopt;
    return static_cast<std::uint32_t>(state);
  }
};

// Port 0: button 2 at the given milliseconds, up elsewhere.
std::vector<std::int64_t> Down(std::size_t length, std::vector<std::size_t> downAt, int button = 2) {
  std::vector<std::int64_t> line(length, 0);
  for (std::size_t ms : downAt) line[ms] = B(button);
  return line;
}

// Port 0: button 2 down from that millisecond on.
std::vector<std::int64_t> HeldFrom(std::size_t from, std::size_t length) {
  std::vector<std::int64_t> line(length, 0);
  for (std::size_t ms = from; ms < length; ++ms) line[ms] = B(2);
  return line;
}

const Case kCases[] = {
    {"TwoMillisecondStrikeIsCounted", Down(16, {5, 6}), {{0, Presses({})}, {15, Presses({2})}}, 1},
    {"TwoStrikesFiveMillisecondsApartCountTwice",
     Down(16, {3, 4, 9, 10}),
     {{0, Presses({})}, {15, Presses({2, 2})}},
     2},
    {"HeldPadCountsOnce",
     HeldFrom(2, 40),
     {{0, Presses({})}, {16, Presses({2})}, {32, Presses({})}, {39, Presses({})}},
     1},
    {"FailedReadKeepsTheLastState",
     {0, B(2), kFail, kFail, B(2), 0, kFail, B(2), B(2)},
     {{0, Presses({})}, {8, Presses({2, 2})}},
     2},
    {"NothingIsReadBeforeTheProgramsFirstRead", Down(10, {2, 3}), {{9, Presses({})}}, 0},
    {"ATakeGivesEveryButtonCountedAndLeavesNone",
     {0, B(1) | B(5), 0, B(5), 0},
     {{0, Presses({})}, {4, Presses({1, 5, 5})}, {4, Presses({})}},
     2},  // one wake-up a poll
};

class Reader : public testing::TestWithParam<Case> {};

TEST_P(Reader, CountsEveryStrikeBetweenTheProgramsReads) {
  const Case& c = GetParam();
  Script script{&c.timeline, 0};
  int wakes = 0;
  joystick::PressReader reader([&script](int port) { return script.Read(port); }, [&wakes] { ++wakes; });
  for (script.now = 0; script.now < c.timeline.size(); ++script.now) {
    reader.Poll();
    for (const Take& take : c.takes) {
      if (static_cast<std::size_t>(take.atMs) != script.now) continue;
      EXPECT_EQ(reader.Take(0), take.expected) << "take at " << take.atMs << " ms";
    }
  }
  EXPECT_EQ(wakes, c.wakes);
}

INSTANTIATE_TEST_SUITE_P(Timelines, Reader, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Only the port the program read last is polled: a port left behind keeps its counts and its mask.
TEST(Reader, PortLeftBehindKeepsItsCounts) {
  std::uint32_t port0 = 0, port1 = 0;
  int reads0 = 0;
  joystick::PressReader reader(
      [&](int port) -> std::optional<std::uint32_t> {
        if (port == 0) ++reads0;
        return port == 0 ? port0 : port1;
      },
      nullptr);
  EXPECT_EQ(reader.Take(0), Presses({}));
  port0 = B(3);
  reader.Poll();                                 // counted for port 0, not yet taken
  EXPECT_EQ(reader.Take(1), Presses({}));  // the program switches to port 1
  const int readsBefore = reads0;
  port0 = 0;
  reader.Poll();
  port0 = B(3);
  reader.Poll();
  EXPECT_EQ(reads0, readsBefore) << "port 0 is no longer read";
  EXPECT_EQ(reader.Take(0), Presses({3})) << "the press counted before the switch waited";
  EXPECT_EQ(reader.Take(0), Presses({})) << "down then and now: no new press";
}

TEST(Reader, ResetForgetsCountsAndStopsPolling) {
  std::uint32_t state = 0;
  int reads = 0;
  joystick::PressReader reader([&](int) -> std::optional<std::uint32_t> { ++reads; return state; },
                               nullptr);
  reader.Take(0);
  state = B(1);
  reader.Poll();
  reader.Reset();
  const int before = reads;
  reader.Poll();
  EXPECT_EQ(reads, before);
  EXPECT_EQ(reader.Take(0), Presses({1})) << "all up after the reset: held down is a press";
  EXPECT_EQ(reader.Take(16), Presses({}));
  EXPECT_EQ(reader.Take(-1), Presses({}));
}

}  // namespace
