/*
 * Waiting events occupy count_ slots of a fixed ring from head_ on, wrapping at its end; nothing
 * here locks, so threads sharing a queue must serialise their calls.
 */
#include "gui/event_queue.h"

namespace gui {

bool Coalesces(EventKind kind) {
  switch (kind) {
    case EventKind::WindowClose:  // a second request while one waits changes nothing
    case EventKind::WindowMoved:
    case EventKind::WindowResized:
    case EventKind::TimerTick:
    case EventKind::ListAction:
    case EventKind::ControllerInput:
    case EventKind::AudioChange:
      return true;
    default:
      return false;
  }
}

bool EventQueue::Push(const Event& event) {
  if (Coalesces(event.kind)) {
    for (std::size_t i = 0; i < count_; ++i) {
      Event& waiting = ring_[(head_ + i) % ring_.size()];
      if (waiting.kind == event.kind && waiting.source == event.source) {
        // The event keeps its earlier place in line and delivers only the newest data.
        waiting.data = event.data;
        return true;
      }
    }
  }
  // The limit counts all waiting events: at 256 a MouseDown is refused, while an unmatched
  // TimerTick still enters, up to 288.
  if (count_ >= (Coalesces(event.kind) ? ring_.size() : kCapacity)) return false;
  ring_[(head_ + count_) % ring_.size()] = event;
  ++count_;
  return true;
}

bool EventQueue::Pop(Event* event) {
  if (count_ == 0) return false;
  *event = ring_[head_];
  head_ = (head_ + 1) % ring_.size();
  --count_;
  return true;
}

bool ChoiceRecord::Choose(int index) {
  // With recorded_ initially -1, a first choice of index 0 is reported.
  if (index == recorded_) return false;
  recorded_ = index;
  return true;
}

}  // namespace gui
