// Press counting over sequences of reads, without any device: each case is a sequence of reads
// (the buttons down, or a failed read) and takes of every button's count, on one or two ports.
#include "joystick/press_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using joystick::PortPresses;

// The shift is done on an unsigned 32-bit value, so button 31, used in one case, is still well
// defined; buttons outside 0 to 31 are not.
constexpr std::uint32_t B(int button) { return std::uint32_t{1} << button; }

struct Op {
  enum Kind { Read, Fail, Take } kind;
  int port = 0;
  std::uint32_t mask = 0;            // Read: the buttons down now
  joystick::PressCounts expected{};  // Take: the counts given
};

Op Read(std::uint32_t mask, int port = 0) { return {Op::Read, port, mask, {}}; }
Op Fail(int port = 0) { return {Op::Fail, port, 0, {}}; }
// A take that gives one press for every button listed (a button listed twice, two).
Op Take(std::initializer_list<int> presses, int port = 0) {
  // The counts start at zero, so a take also checks that buttons not listed gave nothing: Take({4,
  // 4}) expects 2 for button 4 and 0 for the others.
  Op take{Op::Take, port, 0, {}};
  for (const int button : presses) ++take.expected[static_cast<std::size_t>(button)];
  return take;
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits only.
struct Case {
  std::string name;
  std::vector<Op> ops;
};

// A port starts with all buttons up and no counts. In UnplugDownThenBackUpThenDown the first read
// counts one press of button 1, the failed read leaves the mask alone, the read of 0 releases the
// button and the last read counts a second press, so the take gives {1, 1}.
const Case kCases[] = {
    {"NothingBeforeAnyRead", {Take({})}},
    {"DownAtTheFirstReadIsAPress", {Read(B(1)), Take({1})}},
    {"HeldPadCountsOnce", {Read(B(1)), Take({1}), Read(B(1)), Take({}), Read(B(1)), Take({})}},
    {"ReleaseThenPressCountsAgain",
     {Read(B(2)), Take({2}), Read(0), Take({}), Read(B(2)), Take({2})}},
    {"StrikeBetweenTwoReadsIsNotSeen", {Read(0), Read(0), Take({})}},
    {"TwoStrikesBetweenTwoReadsCountOnce", {Read(0), Read(B(3)), Take({3})}},
    {"ATakeGivesEveryButtonAndLeavesNone", {Read(B(2) | B(5)), Take({2, 5}), Take({})}},
    {"DownUpDownBetweenTakesCountsTwo", {Read(B(4)), Read(0), Read(B(4)), Take({4, 4}), Take({})}},
    {"AllSixteenAtOnce",
     {Read(0xFFFF), Take({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})}},
    {"ButtonsAboveFifteenAreNotCounted", {Read(B(16) | B(31)), Take({})}},
    {"FailedReadCountsNothing", {Fail(), Take({})}},
    {"FailedReadKeepsTheMask", {Read(B(1)), Take({1}), Fail(), Read(B(1)), Take({})}},
    {"UnplugDownAtBothEndsIsNoPress",
     {Read(B(1)), Take({1}), Fail(), Fail(), Read(B(1)), Take({}), Read(0), Read(B(1)), Take({1})}},
    {"UnplugUpThenBackDownIsAPress", {Read(0), Fail(), Read(B(1)), Take({1})}},
    {"UnplugDownThenBackUpThenDown", {Read(B(1)), Fail(), Read(0), Read(B(1)), Take({1, 1})}},
    {"FailedReadKeepsUntakenCounts", {Read(B(2)), Fail(), Take({2})}},
    {"SwitchingPortsKeepsTheLeftPortsCounts",
     {Read(B(1), 0), Read(B(1), 1), Take({1}, 1), Read(0, 1), Read(B(1), 1), Take({1}, 1),
      Take({1}, 0), Take({}, 0)}},
    {"PortsCountApart", {Read(B(3), 1), Take({}, 0), Read(0, 0), Take({}, 0), Take({3}, 1)}},
};

class PressCounter : public testing::TestWithParam<Case> {};

TEST_P(PressCounter, CountsUpToDownChanges) {
  // Made anew for each case, so nothing carries over between cases; a step's port must be 0 or 1.
  std::array<PortPresses, 2> ports{};
  const auto& ops = GetParam().ops;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    // A reference, since masks and counts must last from step to step.
    PortPresses& port = ports[static_cast<std::size_t>(op.port)];
    switch (op.kind) {
      case Op::Read: joystick::RecordRead(port, op.mask); break;
      // No value is not the same as a mask of 0: a 0 would release the held buttons, and
      // FailedReadKeepsTheMask would then see a second press.
      case Op::Fail: joystick::RecordRead(port, std::nullopt); break;
      case Op::Take:
        // The take also clears the port's counts, so it must run exactly once a step.
        EXPECT_EQ(joystick::TakePresses(port), op.expected) << "step " << i << ": port " << op.port;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PressCounter, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
