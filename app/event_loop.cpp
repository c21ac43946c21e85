/*
 * Takes one event at a time, acts on it by kind, then scans the pads, until a close request ends
 * the process.
 */
#include "app/event_loop.h"

#include "app/controls.h"
#include "pads/pads.h"
#include "picture/kit_picture.h"
#include "voices/voices.h"

bool DispatchEvent(const gui::Event& event) {
  switch (event.kind) {
    case gui::EventKind::WindowClose:
      return false;
    case gui::EventKind::ListAction:
      // An action from ControllerList loads nothing.
      if (event.source == SetList) LoadSet(gui::ItemText(SetList, event.data));
      break;
    case gui::EventKind::TimerTick:
      // Only requests a repaint; the drawing itself is done under CanvasPaint.
      gui::RedrawRequest(Canvas);
      break;
    case gui::EventKind::CanvasPaint:
      PaintCanvas();
      break;
    case gui::EventKind::AudioChange:
      FollowAudioOutput();
      break;
    default:  // mouse button down, controller input and every other kind: only the pad scan
      break;
  }
  return true;
}

void RunEventLoop(const std::function<void(const gui::Event&)>& afterScan) {
  for (;;) {
    const gui::Event event = gui::WaitEvent();
    if (!DispatchEvent(event)) {
      gui::FreeCanvas(Canvas);
      Canvas = nullptr;
      // Must not return, or the loop would carry on with a null Canvas.
      gui::EndProcess();
    }
    ScanPads();
    if (afterScan) afterScan(event);
  }
}
