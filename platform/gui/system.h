#pragma once
// The two halves of the GUI facility and what each gives the other. gui.cpp holds the rules of
// every system (the queue and what posts into it, the inbox for other threads, the title, redraw
// requests, the timer's tick counting, the blocking wait, the key observer); one file set per
// system (Qt: application.cpp, controls.cpp, timer_linux.cpp; Win32: *_win32.cpp)
// supplies the controls and the few things below.
#include "gui/gui.h"

namespace gui::detail {

// Given by gui.cpp, on the program's thread.
EventQueue& Queue();
void Post(EventKind kind, const void* source, int data = 0);
// A list's choice, reported as a list action only when the index differs from the recorded one.
void ReportChoice(ChoiceRecord& record, const void* list, int index);
// Moves the events posted from other threads into the queue; the system's wake-up calls it.
void TakeInbox();
// A key of the window went down or up (repeats left out): passed to the observer, if any.
void KeyChanged(Key key, bool down);

// Given by gui.cpp: one expiry of the periodic timer, on any thread; or expiries counted on the
// program's thread (within the loop).
void TimerExpired();
void TimersExpired(int expiries);

// Supplied by each system.
// Handles the system's messages, blocking until at least one has come.
void WaitForMessages();
// Makes the program's thread call TakeInbox soon, also while the system runs a modal loop
// (a window dragged, a message box). Called from any thread; false when it cannot (the toolkit
// has not started).
bool WakeProgramThread();
// Starts counting the periodic timer's expiries for the life of the process, drift-free
// (deadlines a whole period apart): through TimerExpired from a thread of the system (Windows),
// or through TimersExpired from within the program's loop (Linux).
void StartPeriodicTimer(int periodMs);
// Starts handing the window's keys to KeyChanged, where the system needs to be asked.
void WatchKeys();

}  // namespace gui::detail
