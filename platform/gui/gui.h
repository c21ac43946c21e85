#pragma once
// Desktop GUI facility (Qt 6 Widgets on Linux, the Win32 API on Windows): the application title,
// one top-level window, drop-down lists, a canvas with a drawing context, a periodic timer, the
// event queue with its blocking wait, the start-up stop's message box and the end of the process.
// Everything here runs on the program's one thread, except PostFromAnyThread and Ring.
#include <functional>
#include <string>

#include "draw/draw.h"
#include "gui/event_queue.h"

namespace gui {

struct Window;
struct Canvas;
struct List;

// The keys a tool may watch, by what is written on them; every other key is Other.
enum class Key { Other, Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9 };

// Starts the toolkit. The command line is not handed to it. When no display can be reached it
// writes one line to standard error and ends the process with status 1.
void Init();

void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// A top-level window with a title bar and a close button only, not resizable, visible at once.
// The rectangle is the whole window, frame included, where the window manager reports its frame.
Window* CreateTopLevelWindow(const std::string& title, int x, int y, int width, int height);
// A borderless canvas; its drawing context (width x height) exists from now on.
Canvas* CreateCanvas(Window* parent, int x, int y, int width, int height);
// A non-editable, unsorted drop-down list with a white background; empty, nothing selected.
List* CreateList(Window* parent, int x, int y, int width, int height);

// List operations. An index passed must lie within the list.
void AppendItem(List* list, const std::string& text);
void SelectItem(List* list, int index);
int SelectedIndex(const List* list);
std::string ItemText(const List* list, int index);
int ItemCount(const List* list);
// A choice made as the user makes it (shown as selected, reported only when the index differs
// from the recorded one). For tools that drive the program.
void ChooseItem(List* list, int index);

draw::Context* DrawingContext(Canvas* canvas);
// Queues a canvas paint request before it returns.
void RedrawRequest(Canvas* canvas);
void FreeCanvas(Canvas* canvas);

// A periodic timer: the rate becomes a whole-millisecond period (TimerPeriodMs), its deadlines a
// whole period apart. Its ticks enter the event queue, coalesced, carrying the count of expiries
// (1 at the first tick). Started once per process; a later start, or a rate of 0, does nothing.
void StartTimer(int ticksPerSecond);
// The period a rate gives: 1000 / rate milliseconds, the fraction dropped (60 a second asked gives
// 16 ms, so 62.5 ticks a second); 0 where no timer runs (a rate of 0 or less, or above 1000).
int TimerPeriodMs(int ticksPerSecond);
// The source of timer tick events.
const void* TimerSource();

// Blocks until an event waits, handling the system's messages meanwhile; gives that event.
Event WaitEvent();
// Puts an event into the queue as a control would (false when dropped).
bool PostEvent(const Event& event);
// The same from any thread: the event joins the queue on the program's thread, which is woken for
// it (also from within the wait and while the system runs a modal loop). Events of a coalescing
// kind coalesce on the way. False when dropped (a flood of the other kinds).
bool PostFromAnyThread(const Event& event);

// A wake-up of the program's loop that any thread may give, a sound server's real-time thread
// or a signal handler included: a ring is one system call that neither allocates, locks nor
// waits (a write to an eventfd that the loop watches on Linux, one PostMessage on Windows). A ring
// makes an event of the bell's kind and source join the queue on the program's thread, also from
// within the wait and while the system runs a modal loop; rings coalesce until that event is
// made. A bell is made on the program's thread once the toolkit has started (null before then,
// or when the system gives no descriptor) and lives until the process ends, so that a ring at
// any moment, the process's end included, touches nothing freed.
struct Doorbell;
Doorbell* MakeDoorbell(EventKind kind, const void* source);
// Any thread, signal handlers included; a null bell is not rung.
void Ring(Doorbell* bell);

// Asks the window to close, as its title bar's close button does.
void RequestClose(Window* window);

// Turns a descriptor's readiness into ControllerInput events with the given source, until
// UnwatchDescriptor. The loop stays blocking: the descriptor wakes it. The descriptor must be
// non-blocking; what it holds is read and discarded. Windows has no such descriptors: there
// nothing is watched (input from threads comes through PostFromAnyThread).
void WatchDescriptor(int fd, const void* source);
void UnwatchDescriptor(int fd);

// Lets a tool see key presses and releases of the window (repeats excluded; Other keys are not
// passed on). Replaces the observer given before.
void ObserveKeys(std::function<void(Key key, bool down)> observer);

// Runs a function on the program's thread after a delay, from within the wait (for tools).
void RunLater(int milliseconds, std::function<void()> action);

// Shows an information box with the text, captioned with the application title, modal and on
// top, with one OK button; when it is dismissed the process ends with status 0.
[[noreturn]] void StartupStop(const std::string& text);
// Tests replace the message box: the handler gets the text and must not return (it throws).
void SetStartupStopHandler(std::function<void(const std::string&)> handler);

// Ends the process with status 0 after the exit-time clean-up (audio output stops).
[[noreturn]] void EndProcess();

}  // namespace gui
