#pragma once
// Refuses the process's next threads, as a system out of threads (or of memory for their stacks)
// does: pthread_create fails with EAGAIN, and std::thread throws. Linked into one executable, it
// stands before the C library's pthread_create, which it calls for every thread not refused.
// Sanitizer builds start threads through their own runtime: there nothing is refused, and
// ThreadRefusalWorks() says so.
#ifdef __cplusplus
extern "C" {
#endif

// The next `count` threads the process starts are refused.
void RefuseNextThreads(int count);
int ThreadRefusalWorks(void);

#ifdef __cplusplus
}
#endif
