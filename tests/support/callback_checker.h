#pragma once
// Counts what the audio thread's callbacks do that they must never do: while a watched callback
// runs on a thread (between CallbackCheckerBegin and CallbackCheckerEnd on that thread), every
// call it makes to the heap (malloc and its kin, free), to a mutex, to standard I/O (printf,
// fputs, fwrite, ...), to a sleep (nanosleep, usleep, clock_nanosleep, ...), to write, or to a
// wait on a futex (condition variables, semaphores, read-write locks, the futex system call) is
// counted. The calls themselves go on to the C library as usual.
//
// A second watch, for the path that tells the program of a change of audio output (between
// CallbackCheckerChangeBegin and CallbackCheckerChangeEnd on a thread), counts the same calls
// apart.
//
// Linked into a test executable, it replaces those functions for the whole process (so only one
// executable per test, and only on glibc). Sanitizer builds own the heap and the locks: there it
// counts callbacks only, and CallbackCheckerCounting() says so.
#ifdef __cplusplus
extern "C" {
#endif

struct CallbackCounts {
  long callbacks;
  long allocations;
  long frees;
  long locks;
  long stdio;
  long sleeps;
  long writes;
  long waits;
};

void CallbackCheckerBegin(void);
void CallbackCheckerEnd(void);
struct CallbackCounts CallbackCheckerCounts(void);
// The change path's watch; its counts' `callbacks` are the calls watched.
void CallbackCheckerChangeBegin(void);
void CallbackCheckerChangeEnd(void);
struct CallbackCounts CallbackCheckerChangeCounts(void);
// 0 where nothing but the callbacks is counted (sanitizer builds).
int CallbackCheckerCounting(void);

#ifdef __cplusplus
}
#endif
