// The capability rule of the multimedia joystick interface's reads, with scripted queries: the
// capabilities are asked for at the first read and after a failed read only.
#include "joystick/kept_capabilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using joystick::KeptCapabilities;

// A controller as the two queries see it, read by one port: each step is one read, with what the
// capability query would answer (a controller's number, or nothing) and whether the position
// query answers.
struct Step {
  std::optional<int> capabilities;  // the controller the capability query finds
  bool positionAnswers;
  std::optional<std::uint32_t> expected;
  bool capabilitiesAsked;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

constexpr std::uint32_t kButtons = 0x25;

TEST(KeptCapabilities, AskedAtTheFirstReadAndAfterAFailedOneOnly) {
  const Case cases[] = {
      {"kept while reads succeed",
       {{1, true, kButtons, true}, {1, true, kButtons, false}, {1, true, kButtons, false}}},
      {"no controller: asked at every read, no position query",
       {{std::nullopt, true, std::nullopt, true}, {std::nullopt, true, std::nullopt, true}}},
      {"a failed position query forgets them",
       {{1, true, kButtons, true},
        {1, false, std::nullopt, false},
        {1, true, kButtons, true},
        {1, true, kButtons, false}}},
      {"gone, then back",
       {{1, true, kButtons, true},
        {std::nullopt, false, std::nullopt, false},
        {std::nullopt, false, std::nullopt, true},
        {2, true, kButtons, true},
        {2, true, kButtons, false}}},
  };
  for (const Case& c : cases) {
    KeptCapabilities<int> kept;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const std::optional<int> keptBefore = kept.Kept();
      bool asked = false;
      std::optional<int> readWith;
      const auto buttons = kept.ReadButtons(
          [&] {
            asked = true;
            return step.capabilities;
          },
          [&](const int& capabilities) -> std::optional<std::uint32_t> {
            readWith = capabilities;
            if (!step.positionAnswers) return std::nullopt;
            return kButtons;
          });
      SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(i + 1));
      EXPECT_EQ(buttons, step.expected);
      EXPECT_EQ(asked, step.capabilitiesAsked);
      // The position query runs with the capabilities kept or just found, and only with some.
      EXPECT_EQ(readWith, asked ? step.capabilities : keptBefore);
      EXPECT_EQ(kept.Kept(), buttons ? readWith : std::nullopt);
    }
  }
}

}  // namespace
