// The refusing pthread_create (see thread_refusal.h).
#define _GNU_SOURCE
#include "thread_refusal.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BTRX_NO_REFUSAL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define BTRX_NO_REFUSAL 1
#endif
#endif

static atomic_int refusals;

// Replaces whatever count was left rather than adding to it; 0 ends the refusing.
void RefuseNextThreads(int count) { atomic_store(&refusals, count); }

#ifdef BTRX_NO_REFUSAL
int ThreadRefusalWorks(void) { return 0; }
#else
int ThreadRefusalWorks(void) { return 1; }

typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static Create next;

// Found at load time, before any thread of the program can be started.
__attribute__((constructor)) static void FindNext(void) {
  // RTLD_NEXT skips this object's own pthread_create; a plain lookup could find that one, and it
  // would call itself without end.
  next = (Create)dlsym(RTLD_NEXT, "pthread_create");
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  int left = atomic_load(&refusals);
  while (left > 0) {
    // A failed exchange reloads `left`, so the loop checks again: with one refusal left and two
    // threads starting together, just one gets EAGAIN.
    if (atomic_compare_exchange_weak(&refusals, &left, left - 1)) return EAGAIN;
  }
  return next(thread, attr, start, arg);
}
#endif
