// The virtual kit's script: what each line becomes, and which lines are refused with their number,
// in the timed form and the step form.
#include "script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using virtual_kit::Action;
using virtual_kit::Step;

// A refused script fails the test without ending it, so callers check the number of steps before
// indexing them.
std::vector<Step> Parse(const std::string& text) {
  std::vector<Step> steps;
  virtual_kit::ScriptError error;
  EXPECT_TRUE(virtual_kit::ParseScript(text, &steps, &error))
      << "line " << error.line << ": " << error.message;
  return steps;
}

// A port of -1 stands for a line that named no port.
void ExpectStep(const Step& step, int ms, Action action, int value, int port, int line) {
  EXPECT_EQ(step.ms, ms);
  EXPECT_EQ(step.action, action);
  EXPECT_EQ(step.value, value);
  EXPECT_EQ(step.port, port);
  EXPECT_EQ(step.line, line);
}

TEST(Script, EveryActionInTheOrderWritten) {
  const auto steps = Parse(
      "# a comment\n"
      "\n"
      "0 down 1\n"
      "10 up 1 2\n"
      "  20\thit 15  \n"
      "30 hit 0 3\r\n"
      "40 choose-set 2\n"
      "50 choose-controller 1\n"
      "   # an indented comment\n"
      "60 unplug 0\n"
      "70 close\n");
  ASSERT_EQ(steps.size(), 10u);
  ExpectStep(steps[0], 0, Action::Down, 1, -1, 3);
  ExpectStep(steps[1], 10, Action::Up, 1, 2, 4);
  ExpectStep(steps[2], 20, Action::Down, 15, -1, 5);
  ExpectStep(steps[3], 60, Action::Up, 15, -1, 5);  // a hit lets go 40 ms later
  // Steps keep the order of their lines, not of their times: this down at 30 ms follows an up at
  // 60 ms.
  ExpectStep(steps[4], 30, Action::Down, 0, 3, 6);
  ExpectStep(steps[5], 70, Action::Up, 0, 3, 6);
  ExpectStep(steps[6], 40, Action::ChooseSet, 2, -1, 7);
  ExpectStep(steps[7], 50, Action::ChooseController, 1, -1, 8);
  // The number after unplug arrives as the value, although it names a port; the port field stays
  // -1.
  ExpectStep(steps[8], 60, Action::Unplug, 0, -1, 10);
  ExpectStep(steps[9], 70, Action::Close, 0, -1, 11);
}

TEST(Script, EmptyScriptHasNoSteps) {
  EXPECT_TRUE(Parse("").empty());
  EXPECT_TRUE(Parse("# nothing\n\n   \n").empty());
}

// The step form: the same actions without their times, one line at a time; a hit's up comes
// 40 ms after its down.
TEST(StepLine, ActionsWithoutTimes) {
  // The vector is shared by all six calls, so each line must append to it. The comment and the
  // empty line succeed and add nothing, and the hit adds two: five steps in all.
  std::vector<Step> steps;
  std::string message;
  for (const char* line : {"down 1", "  hit 15 2\r", "# a comment", "", "choose-set 3", "close"}) {
    EXPECT_TRUE(virtual_kit::ParseLine(line, 7, virtual_kit::Form::Steps, &steps, &message))
        << line << ": " << message;
  }
  ASSERT_EQ(steps.size(), 5u);
  ExpectStep(steps[0], 0, Action::Down, 1, -1, 7);
  ExpectStep(steps[1], 0, Action::Down, 15, 2, 7);
  // Without a time of its own the line counts from 0, so the up lands at 0 + 40 = 40 ms.
  ExpectStep(steps[2], 40, Action::Up, 15, 2, 7);
  ExpectStep(steps[3], 0, Action::ChooseSet, 3, -1, 7);
  ExpectStep(steps[4], 0, Action::Close, 0, -1, 7);
}

// The first line would be good in the timed form; here its leading number is refused as an action.
TEST(StepLine, TimesAndMalformedActionsAreRefused) {
  for (const char* line : {"300 hit 1", "smash 2", "hit 16", "hit", "close now"}) {
    std::vector<Step> steps;
    std::string message;
    EXPECT_FALSE(virtual_kit::ParseLine(line, 1, virtual_kit::Form::Steps, &steps, &message))
        << line;
    EXPECT_FALSE(message.empty()) << line;
    // A refused line leaves nothing behind: "hit 16" must not add its down before the button is
    // found out of range.
    EXPECT_TRUE(steps.empty()) << line;
  }
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct BadLine {
  const char* name;
  const char* line;
};

class MalformedLine : public testing::TestWithParam<BadLine> {};

TEST_P(MalformedLine, IsRefusedWithItsLineNumber) {
  // Two good lines before it, a good one after it.
  const std::string text = "0 down 1\n# fine\n" + std::string(GetParam().line) + "\n10 close\n";
  std::vector<Step> steps;
  virtual_kit::ScriptError error;
  EXPECT_FALSE(virtual_kit::ParseScript(text, &steps, &error));
  EXPECT_EQ(error.line, 3);
  EXPECT_FALSE(error.message.empty());
  // One bad line voids the whole script, even the good step read before it.
  EXPECT_TRUE(steps.empty());
}

// Button 16 lies just past 15, the highest accepted above. The time 1000000000 still fits a 32-bit
// int, so its refusal needs a limit in the parser, not just an overflow check.
INSTANTIATE_TEST_SUITE_P(
    Script, MalformedLine,
    testing::Values(BadLine{"NoAction", "100"}, BadLine{"NoTime", "down 1"},
                    BadLine{"NegativeTime", "-5 down 1"}, BadLine{"TimeWithUnit", "100ms down 1"},
                    BadLine{"TimeTooLarge", "1000000000 close"},
                    BadLine{"UnknownAction", "100 press 1"},
                    BadLine{"ActionInCapitals", "100 HIT 1"},
                    BadLine{"MissingButton", "100 down"}, BadLine{"ButtonSixteen", "100 hit 16"},
                    BadLine{"NegativeButton", "100 up -1"}, BadLine{"ButtonNotANumber", "100 up x"},
                    BadLine{"PortNotANumber", "100 hit 1 first"},
                    BadLine{"TooManyArguments", "100 hit 1 0 0"},
                    BadLine{"CloseWithArgument", "100 close 1"},
                    BadLine{"ChooseSetWithoutIndex", "100 choose-set"},
                    BadLine{"ChooseControllerTwoIndexes", "100 choose-controller 1 2"},
                    BadLine{"UnplugWithoutPort", "100 unplug"},
                    BadLine{"FractionalIndex", "100 choose-set 1.5"}),
    [](const testing::TestParamInfo<BadLine>& info) { return info.param.name; });

}  // namespace
