#include "gui/event_queue.h"

namespace gui {

bool Coalesces(EventKind kind) {
  switch (kind) {
    case EventKind::WindowMoved:
    case EventKind::WindowResized:
    case EventKind::TimerTick:
    case EventKind::ListAction:
    case EventKind::ControllerInput:
      return true;
    default:
      return false;
  }
}

bool EventQueue::Push(const Event& event) {
  if (Coalesces(event.kind)) {
    for (std::size_t i = 0; i < count_; ++i) {
      Event& waiting = ring_[(head_ + i) % kCapacity];
      if (waiting.kind == event.kind && waiting.source == event.source) {
        waiting.data = event.data;
        return true;
      }
    }
  }
  if (count_ == kCapacity) return false;
  ring_[(head_ + count_) % kCapacity] = event;
  ++count_;
  return true;
}

bool EventQueue::Pop(Event* event) {
  if (count_ == 0) return false;
  *event = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return true;
}

bool ChoiceRecord::Choose(int index) {
  if (index == recorded_) return false;
  recorded_ = index;
  return true;
}

}  // namespace gui
