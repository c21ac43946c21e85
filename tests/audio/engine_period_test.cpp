// The period a shared-mode WASAPI stream asks of the engine, from the figures the engine gives.
#include <gtest/gtest.h>

#include "audio/engine_period.h"

namespace {

// Each row pairs the figures an engine may report with the period audio::ChooseEnginePeriod must
// return for them, and one loop checks the rows independently.
struct Case {
  const char* what;
  audio::EnginePeriods engine;  // default, fundamental, min, max, locked
  // 0 means that no period fits the figures.
  std::uint32_t expected;
};

TEST(EnginePeriod, Table) {
  // A nonzero locked period wins over the other figures. Otherwise the minimum is rounded up to a
  // multiple of the fundamental: 100 on a grid of 48 gives 144, but 470 gives 480, above the
  // maximum of 470, hence 0.
  const Case cases[] = {
      {"low-latency driver at 48 kHz: its minimum", {480, 32, 128, 480, 0}, 128},
      {"driver without small periods: its only one", {480, 480, 480, 480, 0}, 480},
      {"44.1 kHz engine", {441, 441, 441, 441, 0}, 441},
      {"minimum off the grid: the next multiple up", {480, 48, 100, 480, 0}, 144},
      {"no multiple within min..max", {480, 48, 470, 470, 0}, 0},
      {"locked by another client: the current period", {480, 32, 128, 480, 256}, 256},
      {"locked, whatever the other figures", {0, 0, 0, 0, 441}, 441},
      {"no fundamental period", {480, 0, 128, 480, 0}, 0},
      {"no minimum", {480, 32, 0, 480, 0}, 0},
      {"minimum above maximum", {480, 32, 512, 480, 0}, 0},
      {"nothing known (the engine does not answer)", {0, 0, 0, 0, 0}, 0},
      {"rounding up past 32 bits", {480, 0xFFFFFFF0u, 0xFFFFFFF1u, 0xFFFFFFFFu, 0}, 0},
  };
  for (const Case& c : cases) {
    // A failed EXPECT_EQ does not end the test, so the later rows still run.
    EXPECT_EQ(audio::ChooseEnginePeriod(c.engine), c.expected) << c.what;
  }
}

}  // namespace
