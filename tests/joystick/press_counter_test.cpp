// Press counting over sequences of reads, without any device: each case is a sequence of reads
// (the buttons down, or a failed read) and takes of one button's count, on one or two ports.
#include "joystick/press_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using joystick::PortPresses;

constexpr std::uint32_t B(int button) { return std::uint32_t{1} << button; }

struct Op {
  enum Kind { Read, Fail, Take } kind;
  int port = 0;
  std::uint32_t mask = 0;  // Read: the buttons down now
  int button = 0;          // Take: the button asked
  int expected = 0;        // Take: the count given
};

Op Read(std::uint32_t mask, int port = 0) { return {Op::Read, port, mask, 0, 0}; }
Op Fail(int port = 0) { return {Op::Fail, port, 0, 0, 0}; }
Op Take(int button, int expected, int port = 0) { return {Op::Take, port, 0, button, expected}; }

struct Case {
  std::string name;
  std::vector<Op> ops;
};

const Case kCases[] = {
    {"NothingBeforeAnyRead", {Take(1, 0)}},
    {"DownAtTheFirstReadIsAPress", {Read(B(1)), Take(1, 1)}},
    {"HeldPadCountsOnce", {Read(B(1)), Take(1, 1), Read(B(1)), Take(1, 0), Read(B(1)), Take(1, 0)}},
    {"ReleaseThenPressCountsAgain",
     {Read(B(2)), Take(2, 1), Read(0), Take(2, 0), Read(B(2)), Take(2, 1)}},
    {"StrikeBetweenTwoReadsIsNotSeen", {Read(0), Read(0), Take(3, 0)}},
    {"TwoStrikesBetweenTwoReadsCountOnce", {Read(0), Read(B(3)), Take(3, 1)}},
    {"OtherButtonsPressKeptForTheirOwnQuery",
     {Read(B(2) | B(5)), Take(1, 0), Take(2, 1), Take(5, 1), Take(2, 0), Take(5, 0)}},
    {"DownUpDownBetweenQueriesCountsTwo",
     {Read(B(4)), Read(0), Read(B(4)), Take(4, 2), Take(4, 0)}},
    {"AllSixteenAtOnce", {Read(0xFFFF), Take(0, 1), Take(7, 1), Take(15, 1)}},
    {"ButtonsAboveFifteenAreNotCounted", {Read(B(16) | B(31)), Take(16, 0), Take(31, 0)}},
    {"ButtonsOutsideTheRangeGiveNothing", {Read(B(0)), Take(-1, 0), Take(32, 0), Take(0, 1)}},
    {"FailedReadCountsNothing", {Fail(), Take(1, 0)}},
    {"FailedReadKeepsTheMask", {Read(B(1)), Take(1, 1), Fail(), Read(B(1)), Take(1, 0)}},
    {"UnplugDownAtBothEndsIsNoPress",
     {Read(B(1)), Take(1, 1), Fail(), Fail(), Read(B(1)), Take(1, 0), Read(0), Read(B(1)),
      Take(1, 1)}},
    {"UnplugUpThenBackDownIsAPress", {Read(0), Fail(), Read(B(1)), Take(1, 1)}},
    {"UnplugDownThenBackUpThenDown", {Read(B(1)), Fail(), Read(0), Read(B(1)), Take(1, 2)}},
    {"FailedReadKeepsUntakenCounts", {Read(B(2)), Fail(), Take(2, 1)}},
    {"SwitchingPortsKeepsTheLeftPortsCounts",
     {Read(B(1), 0), Read(B(1), 1), Take(1, 1, 1), Read(0, 1), Read(B(1), 1), Take(1, 1, 1),
      Take(1, 1, 0), Take(1, 0, 0)}},
    {"PortsCountApart", {Read(B(3), 1), Take(3, 0, 0), Read(0, 0), Take(3, 0, 0), Take(3, 1, 1)}},
};

class PressCounter : public testing::TestWithParam<Case> {};

TEST_P(PressCounter, CountsUpToDownChanges) {
  std::array<PortPresses, 2> ports{};
  const auto& ops = GetParam().ops;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    PortPresses& port = ports[static_cast<std::size_t>(op.port)];
    switch (op.kind) {
      case Op::Read: joystick::RecordRead(port, op.mask); break;
      case Op::Fail: joystick::RecordRead(port, std::nullopt); break;
      case Op::Take:
        EXPECT_EQ(joystick::TakePresses(port, op.button), op.expected)
            << "step " << i << ": button " << op.button << " of port " << op.port;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PressCounter, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
