/*
 * Runs gui::EventQueue and gui::ChoiceRecord alone, with no window or event loop. A table of cases
 * pushes events, drains the queue and compares kind, source and data in order; separate tests then
 * cover an event already taken, the capacity limit with the ring's wrap-around, and a flood. The
 * rule behind them is that a waiting event of a coalescing kind with the same kind and source
 * takes the newer data and keeps its place. A last table replays selections by program and user
 * and checks which user choices are reported.
 */
#include "gui/event_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gui::Event;
using gui::EventKind;
using gui::EventQueue;

// Only the addresses of these constants matter: sources are compared as pointers, so four separate
// objects give four distinct sources although their values are equal.
const int kList1 = 0, kList2 = 0, kWindow = 0, kTimer = 0;
const void* const list1 = &kList1;
const void* const list2 = &kList2;
const void* const window = &kWindow;
const void* const timer = &kTimer;

// Pops until the queue reports that it is empty, so the queue is left empty and the result's size
// is the number of events that were waiting.
std::vector<Event> Drain(EventQueue& queue) {
  std::vector<Event> out;
  Event e;
  while (queue.Pop(&e)) out.push_back(e);
  return out;
}

struct CoalesceCase {
  const char* name;
  std::vector<Event> pushed;
  std::vector<Event> expected;
  // GoogleTest finds this through argument-dependent lookup, so a failing case prints its name
  // rather than its raw bytes.
  friend void PrintTo(const CoalesceCase& c, std::ostream* os) { *os << c.name; }
};

class Coalescing : public ::testing::TestWithParam<CoalesceCase> {};

TEST_P(Coalescing, QueueHoldsExpectedEventsInOrder) {
  EventQueue queue;
  // A push that merges into a waiting event returns true just as one that adds an entry does, so
  // true does not mean that the queue grew.
  for (const Event& e : GetParam().pushed) EXPECT_TRUE(queue.Push(e));
  const auto got = Drain(queue);
  const auto& want = GetParam().expected;
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << "at " << i;
    EXPECT_EQ(got[i].source, want[i].source) << "at " << i;
    EXPECT_EQ(got[i].data, want[i].data) << "at " << i;
  }
}

// The expected lists check place and data separately: ticks 1, 2 and 3 around a paint leave tick 3
// in front of the paint, where tick 1 stood. The lambda turns a case's name into the test's name,
// so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    EventQueue, Coalescing,
    ::testing::Values(
        CoalesceCase{"TicksMergeKeepingPlaceAndLatestCount",
                     {{EventKind::TimerTick, timer, 1},
                      {EventKind::CanvasPaint, nullptr, 0},
                      {EventKind::TimerTick, timer, 2},
                      {EventKind::TimerTick, timer, 3}},
                     {{EventKind::TimerTick, timer, 3}, {EventKind::CanvasPaint, nullptr, 0}}},
        CoalesceCase{"ListActionsMergePerList",
                     {{EventKind::ListAction, list1, 1},
                      {EventKind::ListAction, list2, 4},
                      {EventKind::ListAction, list1, 2}},
                     {{EventKind::ListAction, list1, 2}, {EventKind::ListAction, list2, 4}}},
        CoalesceCase{"MovedAndResizedMergePerKind",
                     {{EventKind::WindowMoved, window, 0},
                      {EventKind::WindowResized, window, 0},
                      {EventKind::WindowMoved, window, 7}},
                     {{EventKind::WindowMoved, window, 7}, {EventKind::WindowResized, window, 0}}},
        CoalesceCase{"PaintRequestsAndClicksNeverMerge",
                     {{EventKind::CanvasPaint, nullptr, 0},
                      {EventKind::CanvasPaint, nullptr, 0},
                      {EventKind::MouseDown, nullptr, 1},
                      {EventKind::MouseDown, nullptr, 1}},
                     {{EventKind::CanvasPaint, nullptr, 0},
                      {EventKind::CanvasPaint, nullptr, 0},
                      {EventKind::MouseDown, nullptr, 1},
                      {EventKind::MouseDown, nullptr, 1}}},
        CoalesceCase{"CloseRequestsMerge",
                     {{EventKind::WindowClose, window, 0},
                      {EventKind::MouseDown, nullptr, 1},
                      {EventKind::WindowClose, window, 0}},
                     {{EventKind::WindowClose, window, 0}, {EventKind::MouseDown, nullptr, 1}}},
        CoalesceCase{"SameKindOtherSourceDoesNotMerge",
                     {{EventKind::TimerTick, timer, 1}, {EventKind::TimerTick, window, 2}},
                     {{EventKind::TimerTick, timer, 1}, {EventKind::TimerTick, window, 2}}}),
    [](const auto& info) { return info.param.name; });

TEST(EventQueue, TakenEventNoLongerCoalesces) {
  EventQueue queue;
  queue.Push({EventKind::TimerTick, timer, 1});
  Event e;
  ASSERT_TRUE(queue.Pop(&e));
  // Tick 1 has left the queue, so tick 2 must start a new entry; tick 3 then merges into it,
  // leaving one event with data 3.
  queue.Push({EventKind::TimerTick, timer, 2});
  queue.Push({EventKind::TimerTick, timer, 3});
  const auto rest = Drain(queue);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].data, 3);
}

TEST(EventQueue, DropsWhenFullButStillCoalescesAndKeepsFifoAcrossWrap) {
  EventQueue queue;
  queue.Push({EventKind::TimerTick, timer, 1});
  // One tick and 255 paints fill all 256 places; the paints carry 1 to 255 so that their order can
  // be checked after the wrap.
  for (int i = 1; i < 256; ++i) ASSERT_TRUE(queue.Push({EventKind::CanvasPaint, nullptr, i}));
  EXPECT_EQ(queue.Size(), 256u);
  EXPECT_FALSE(queue.Push({EventKind::MouseDown, nullptr, 1})) << "the 257th event is dropped";
  EXPECT_TRUE(queue.Push({EventKind::TimerTick, timer, 9})) << "a waiting tick still takes news";
  EXPECT_EQ(queue.Size(), 256u);

  // Take a few, add a few: order survives the ring's wrap-around.
  Event e;
  ASSERT_TRUE(queue.Pop(&e));
  EXPECT_EQ(e.kind, EventKind::TimerTick);
  EXPECT_EQ(e.data, 9);
  // The pop freed one place, so a kind that was just refused fits again, behind the 255 paints.
  ASSERT_TRUE(queue.Push({EventKind::MouseDown, nullptr, 2}));
  const auto rest = Drain(queue);
  ASSERT_EQ(rest.size(), 256u);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(rest[i].data, i + 1);
  EXPECT_EQ(rest.back().kind, EventKind::MouseDown);
  EXPECT_FALSE(queue.Pop(&e));
}

// A flood of the kinds that can flood fills the queue; close requests, list actions and the other
// coalescing kinds still join it, behind the flood, and still coalesce there.
TEST(EventQueue, CoalescingKindsAreNeverDroppedForAFlood) {
  EventQueue queue;
  // Neither kind merges, so of the 300 pushes the first 256 stay, with data 0 to 255, and the last
  // 44 are refused.
  for (int i = 0; i < 300; ++i) queue.Push({i % 2 ? EventKind::Other : EventKind::MouseDown, nullptr, i});
  ASSERT_EQ(queue.Size(), EventQueue::kCapacity);
  const std::vector<Event> late = {{EventKind::ListAction, list1, 2},
                                   {EventKind::ListAction, list2, 5},
                                   {EventKind::TimerTick, timer, 7},
                                   {EventKind::WindowMoved, window, 0},
                                   {EventKind::WindowResized, window, 0},
                                   {EventKind::ControllerInput, list2, 0},
                                   {EventKind::WindowClose, window, 0}};
  for (const Event& e : late) EXPECT_TRUE(queue.Push(e)) << static_cast<int>(e.kind);
  EXPECT_TRUE(queue.Push({EventKind::ListAction, list1, 3})) << "coalesces with the waiting one";
  EXPECT_FALSE(queue.Push({EventKind::MouseDown, nullptr, 1})) << "the flood is still bounded";
  EXPECT_FALSE(queue.Push({EventKind::CanvasPaint, nullptr, 0}));

  const auto all = Drain(queue);
  // 256 flood events plus 7 late ones make 263; the repeated action of list1 merged and adds none.
  ASSERT_EQ(all.size(), EventQueue::kCapacity + late.size());
  for (std::size_t i = 0; i < EventQueue::kCapacity; ++i) ASSERT_EQ(all[i].data, int(i)) << i;
  for (std::size_t i = 0; i < late.size(); ++i) {
    const Event& got = all[EventQueue::kCapacity + i];
    EXPECT_EQ(got.kind, late[i].kind) << i;
    EXPECT_EQ(got.source, late[i].source) << i;
    // The first late event was pushed with 2 and then took 3 from the repeat.
    EXPECT_EQ(got.data, i == 0 ? 3 : late[i].data) << i;
  }
}

struct ChoiceCase {
  const char* name;
  std::vector<std::pair<char, int>> steps;  // 's' = program selects, 'c' = user chooses
  std::vector<bool> reported;               // one entry per 'c'
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class ChoiceRecordRule : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceRecordRule, ReportsOnlyChangedChoices) {
  gui::ChoiceRecord record;
  std::vector<bool> got;
  for (auto [what, index] : GetParam().steps) {
    if (what == 's') record.Select(index);
    else got.push_back(record.Choose(index));
  }
  EXPECT_EQ(got, GetParam().reported);
}

// In the last case the user's 1 is reported, the program moves the record to 2, the user's 2 is
// then silent, and 1 is reported again because it differs from 2.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChoiceRecordRule,
    ::testing::Values(
        ChoiceCase{"FirstChoiceOfUnselectedList", {{'c', 0}}, {true}},
        ChoiceCase{"ChoosingTheProgramsSelectionIsSilent", {{'s', 0}, {'c', 0}, {'c', 2}}, {false, true}},
        ChoiceCase{"RepeatedChoiceIsSilent", {{'s', 0}, {'c', 1}, {'c', 1}, {'c', 0}}, {true, false, true}},
        ChoiceCase{"ProgramSelectionMovesTheRecord", {{'c', 1}, {'s', 2}, {'c', 2}, {'c', 1}},
                   {true, false, true}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
