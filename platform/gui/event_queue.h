#pragma once
// The program's event queue: first in, first out, at most 256 waiting events. A new event of a
// coalescing kind whose kind and source equal those of a waiting event overwrites that event's
// data in place instead of joining the queue.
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
  static constexpr std::size_t kCapacity = 256;

  // False when the event was dropped because the queue is full; a coalesced event counts as
  // taken.
  bool Push(const Event& event);
  // False when nothing is waiting.
  bool Pop(Event* event);
  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

 private:
  std::array<Event, kCapacity> ring_{};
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
