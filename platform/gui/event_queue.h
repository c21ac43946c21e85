#pragma once
// The program's event queue: first in, first out. A new event of a coalescing kind whose kind and
// source equal those of a waiting event overwrites that event's data in place instead of joining
// the queue. The kinds that can flood (mouse, keys, paint requests and the like) are dropped when
// 256 events wait; the coalescing kinds wait at most once per kind and source, so they cannot
// flood, and are never dropped for a flood of the others: a close request or a list action made
// during a long set load is always handled.
#include <array>
#include <cstddef>

namespace gui {

enum class EventKind {
  WindowClose,
  ListAction,
  MouseDown,
  TimerTick,
  CanvasPaint,
  WindowMoved,
  WindowResized,
  ControllerInput,  // the selected controller's device has input waiting
  AudioChange,      // the audio output was lost, or found again: the program takes up the change
  Other,            // activation, keys, mouse moves and the like: nothing but a pad scan
};

struct Event {
  EventKind kind = EventKind::Other;
  const void* source = nullptr;  // the control or timer that made it, or none
  int data = 0;
};

bool Coalesces(EventKind kind);

class EventQueue {
 public:
  // Waiting events beyond which one of a kind that can flood is dropped.
  static constexpr std::size_t kCapacity = 256;
  // Room beyond kCapacity for the coalescing kinds: one waiting event for each pair of a
  // coalescing kind and a source, of which the program has fewer than ten (the window's close
  // request, moves and resizes, the timer, the two lists, the controllers, the audio output).
  static constexpr std::size_t kCoalescedRoom = 32;

  // False when the event was dropped; a coalesced event counts as taken.
  bool Push(const Event& event);
  // False when nothing is waiting.
  bool Pop(Event* event);
  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

 private:
  std::array<Event, kCapacity + kCoalescedRoom> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// A drop-down list's reporting rule: a choice is reported only when its index differs from the
// index the list last recorded; reporting records the index, and so does a selection made by the
// program (which reports nothing).
class ChoiceRecord {
 public:
  bool Choose(int index);  // true when this choice is to be reported
  void Select(int index) { recorded_ = index; }
  int Recorded() const { return recorded_; }

 private:
  int recorded_ = -1;
};

}  // namespace gui
