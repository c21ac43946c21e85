// The counting replacements of the C library's heap, lock, stdio, sleep, write and wait calls
// (see callback_checker.h). Each forwards to the library's own function, found once at load time
// so that finding it never happens inside a callback.
#define _GNU_SOURCE
// The fortified stdio headers define printf and its kin inline: these are the functions proper.
#undef _FORTIFY_SOURCE
#include "callback_checker.h"

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Leaves out every replacement below, as the sanitizers bring their own heap and lock functions.
#define BTRX_NO_COUNTING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define BTRX_NO_COUNTING 1
#endif
#endif

// What is counted, per watch: the watched calls themselves, then what they did.
enum { kCalls, kAllocations, kFrees, kLocks, kStdio, kSleeps, kWrites, kWaits, kCounted };
// kNoWatch lies outside the array, while the other two are rows of counts; kWatches, coming last,
// is the number of rows.
enum { kNoWatch = -1, kCallbackWatch, kChangeWatch, kWatches };

// Per thread, so a call made by another thread while a callback runs here is not counted against
// it.
static _Thread_local int watched = kNoWatch;  // the watch the thread is in
// The watch to go back to when a change ends, since a change can be reported from inside a
// callback. There is room for one value, so change watches must not nest.
static _Thread_local int beforeChange = kNoWatch;
// Shared by all threads and never reset: a caller interested in one stretch of time has to
// subtract the counts taken before it.
static atomic_long counts[kWatches][kCounted];

// Watches do not add up: this replaces the one the thread was in. Relaxed order is enough, because
// the counters are plain totals and no other data is published through them.
void CallbackCheckerBegin(void) {
  watched = kCallbackWatch;
  atomic_fetch_add_explicit(&counts[kCallbackWatch][kCalls], 1, memory_order_relaxed);
}

// Leaves the thread unwatched whatever came before, so callback watches must not nest either.
void CallbackCheckerEnd(void) { watched = kNoWatch; }

// Within a callback the change takes over the thread: until the change ends, its calls go to the
// change row and not to the callback row.
void CallbackCheckerChangeBegin(void) {
  beforeChange = watched;
  watched = kChangeWatch;
  atomic_fetch_add_explicit(&counts[kChangeWatch][kCalls], 1, memory_order_relaxed);
}

void CallbackCheckerChangeEnd(void) { watched = beforeChange; }

// The values are in the order of the fields of CallbackCounts, so a new kind has to be added at
// the same place in both. Each counter is loaded separately; while other threads are still
// counting, the result is not one consistent moment.
static struct CallbackCounts CountsOf(int watch) {
  atomic_long* c = counts[watch];
  struct CallbackCounts got = {atomic_load(&c[kCalls]),  atomic_load(&c[kAllocations]),
                               atomic_load(&c[kFrees]),  atomic_load(&c[kLocks]),
                               atomic_load(&c[kStdio]),  atomic_load(&c[kSleeps]),
                               atomic_load(&c[kWrites]), atomic_load(&c[kWaits])};
  return got;
}

struct CallbackCounts CallbackCheckerCounts(void) { return CountsOf(kCallbackWatch); }
struct CallbackCounts CallbackCheckerChangeCounts(void) { return CountsOf(kChangeWatch); }

#ifdef BTRX_NO_COUNTING
// Begin and End still count the watched calls here; the remaining counts stay at zero, which a
// test must not take for a pass.
int CallbackCheckerCounting(void) { return 0; }
#else
int CallbackCheckerCounting(void) { return 1; }

// This runs inside malloc and the lock functions, so it must not allocate, lock or print: within a
// watch that would lead straight back here. Outside a watch it only reads a thread-local variable.
static void Count(int what) {
  if (watched != kNoWatch) atomic_fetch_add_explicit(&counts[watched][what], 1, memory_order_relaxed);
}

// The heap: glibc's own entry points, which need no lookup.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

// A lookup with dlsym could itself allocate and so call back into this function, which is why the
// heap functions do not use the table below.
void* malloc(size_t size) {
  Count(kAllocations);
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  Count(kAllocations);
  return __libc_calloc(n, size);
}
// One allocation per call, even when the block is resized in place or p is null.
void* realloc(void* p, size_t size) {
  Count(kAllocations);
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count(kAllocations);
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
  Count(kAllocations);
  return __libc_memalign(alignment, size);
}
// Failure is reported by the return value, not through errno as with the other allocation
// functions.
int posix_memalign(void** p, size_t alignment, size_t size) {
  Count(kAllocations);
  *p = __libc_memalign(alignment, size);
  return *p ? 0 : 12;  // ENOMEM
}
// free(NULL) does nothing, so it is not held against the callback.
void free(void* p) {
  if (p != NULL) Count(kFrees);
  __libc_free(p);
}

// Everything else: the next definition, looked up before main.
static struct {
  // Each field stays null until it is looked up, and NEXT relies on that to tell whether a lookup
  // is still due.
  int (*mutexLock)(pthread_mutex_t*);
  int (*mutexTrylock)(pthread_mutex_t*);
  int (*vfprintf)(FILE*, const char*, va_list);
  int (*fputs)(const char*, FILE*);
  int (*puts)(const char*);
  int (*fputc)(int, FILE*);
  int (*putchar)(int);
  size_t (*fwrite)(const void*, size_t, size_t, FILE*);
  int (*fflush)(FILE*);
  int (*nanosleep)(const struct timespec*, struct timespec*);
  int (*clockNanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
  int (*usleep)(useconds_t);
  unsigned (*sleep)(unsigned);
  ssize_t (*write)(int, const void*, size_t);
  int (*condWait)(pthread_cond_t*, pthread_mutex_t*);
  int (*condTimedwait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
  int (*condClockwait)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
  int (*semWait)(sem_t*);
  int (*semTimedwait)(sem_t*, const struct timespec*);
  int (*rwlockRdlock)(pthread_rwlock_t*);
  int (*rwlockWrlock)(pthread_rwlock_t*);
  long (*syscall)(long, ...);
} next;

// RTLD_NEXT searches only the objects after this one, so it finds the library's function and not
// the replacement here, which would call itself forever. The cast gives the untyped result the
// signature of the field.
#define FIND(field, name) next.field = (__typeof__(next.field))dlsym(RTLD_NEXT, name)
// A library's own start-up may call in before FindNext has run: then it is looked up on the spot.
#define NEXT(field, name)                  \
  __extension__({                          \
    if (next.field == NULL) FIND(field, name); \
    next.field;                            \
  })

// Runs before main, so that no lookup falls inside a watch, where the allocations or locks of
// dlsym itself could be counted. A new replacement needs its line here as well as its field; with
// NEXT alone, its first call would do the lookup.
__attribute__((constructor)) static void FindNext(void) {
  FIND(mutexLock, "pthread_mutex_lock");
  FIND(mutexTrylock, "pthread_mutex_trylock");
  FIND(vfprintf, "vfprintf");
  FIND(fputs, "fputs");
  FIND(puts, "puts");
  FIND(fputc, "fputc");
  FIND(putchar, "putchar");
  FIND(fwrite, "fwrite");
  FIND(fflush, "fflush");
  FIND(nanosleep, "nanosleep");
  FIND(clockNanosleep, "clock_nanosleep");
  FIND(usleep, "usleep");
  FIND(sleep, "sleep");
  FIND(write, "write");
  FIND(condWait, "pthread_cond_wait");
  FIND(condTimedwait, "pthread_cond_timedwait");
  FIND(condClockwait, "pthread_cond_clockwait");
  FIND(semWait, "sem_wait");
  FIND(semTimedwait, "sem_timedwait");
  FIND(rwlockRdlock, "pthread_rwlock_rdlock");
  FIND(rwlockWrlock, "pthread_rwlock_wrlock");
  FIND(syscall, "syscall");
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  Count(kLocks);
  return NEXT(mutexLock, "pthread_mutex_lock")(m);
}
// Counted even though it does not block: the rule is that a callback touches no mutex at all,
// whether or not it gets it.
int pthread_mutex_trylock(pthread_mutex_t* m) {
  Count(kLocks);
  return NEXT(mutexTrylock, "pthread_mutex_trylock")(m);
}

// Standard I/O: the formatted calls (and their fortified forms) all end in vfprintf.
int vfprintf(FILE* f, const char* format, va_list args) {
  Count(kStdio);
  return NEXT(vfprintf, "vfprintf")(f, format, args);
}
// Does not count for itself, because the vfprintf above does; counting here too would make one
// call two.
int vprintf(const char* format, va_list args) { return vfprintf(stdout, format, args); }
// Variable arguments cannot be handed on to another "..." function, so they go through a va_list
// to vfprintf, which counts the call.
int fprintf(FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}
int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vfprintf(stdout, format, args);
  va_end(args);
  return n;
}
// Code built with _FORTIFY_SOURCE calls this name instead of vfprintf, and would otherwise go
// uncounted. The flag only selects extra checks, which the plain function does not have.
int __vfprintf_chk(FILE* f, int flag, const char* format, va_list args) {
  (void)flag;
  return vfprintf(f, format, args);
}
int __fprintf_chk(FILE* f, int flag, const char* format, ...) {
  (void)flag;
  va_list args;
  va_start(args, format);
  const int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}
int __printf_chk(int flag, const char* format, ...) {
  (void)flag;
  va_list args;
  va_start(args, format);
  const int n = vfprintf(stdout, format, args);
  va_end(args);
  return n;
}
int fputs(const char* s, FILE* f) {
  Count(kStdio);
  return NEXT(fputs, "fputs")(s, f);
}
// Compilers turn a printf of a constant line into puts, and a printf of a single character into
// putchar, so both need replacements of their own.
int puts(const char* s) {
  Count(kStdio);
  return NEXT(puts, "puts")(s);
}
int fputc(int c, FILE* f) {
  Count(kStdio);
  return NEXT(fputc, "fputc")(c, f);
}
int putchar(int c) {
  Count(kStdio);
  return NEXT(putchar, "putchar")(c);
}
// Compilers may also turn an fprintf of constant text into fwrite, so this catches some calls that
// were written as fprintf.
size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
  Count(kStdio);
  return NEXT(fwrite, "fwrite")(p, size, n, f);
}
// Counted even when the buffer is empty, as the call alone breaks the rule.
int fflush(FILE* f) {
  Count(kStdio);
  return NEXT(fflush, "fflush")(f);
}

// Sleeps are counted by call and not by length: a sleep of zero counts like a long one.
int nanosleep(const struct timespec* t, struct timespec* left) {
  Count(kSleeps);
  return NEXT(nanosleep, "nanosleep")(t, left);
}
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t, struct timespec* left) {
  Count(kSleeps);
  return NEXT(clockNanosleep, "clock_nanosleep")(clock, flags, t, left);
}
int usleep(useconds_t us) {
  Count(kSleeps);
  return NEXT(usleep, "usleep")(us);
}
unsigned sleep(unsigned s) {
  Count(kSleeps);
  return NEXT(sleep, "sleep")(s);
}

// Counts for any descriptor, be it a file, a pipe or a terminal.
ssize_t write(int fd, const void* p, size_t n) {
  Count(kWrites);
  return NEXT(write, "write")(fd, p, n);
}

// Waits: on condition variables, semaphores and read-write locks, and the futex call itself.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  // Counted on entry, so a wait that ends at once or times out counts as well.
  Count(kWaits);
  return NEXT(condWait, "pthread_cond_wait")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  Count(kWaits);
  return NEXT(condTimedwait, "pthread_cond_timedwait")(c, m, t);
}
int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock,
                           const struct timespec* t) {
  Count(kWaits);
  return NEXT(condClockwait, "pthread_cond_clockwait")(c, m, clock, t);
}
// A semaphore that is already available counts too, because the count is made before its value is
// looked at.
int sem_wait(sem_t* s) {
  Count(kWaits);
  return NEXT(semWait, "sem_wait")(s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
  Count(kWaits);
  return NEXT(semTimedwait, "sem_timedwait")(s, t);
}
// Read-write locks count as waits and not under kLocks, even when the lock is free.
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  Count(kWaits);
  return NEXT(rwlockRdlock, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  Count(kWaits);
  return NEXT(rwlockWrlock, "pthread_rwlock_wrlock")(l);
}
long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  // A Linux system call takes at most six arguments. How many the caller gave is not known here,
  // so six are passed on and the kernel ignores those the call does not use.
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(args, long);
  va_end(args);
  if (number == SYS_futex) {
    // The mask removes the private and realtime-clock flags, so FUTEX_WAIT_PRIVATE (0 with the
    // flag 128) compares equal to FUTEX_WAIT. Only operations that can block are counted; a wake
    // is not.
    const int op = (int)a[1] & FUTEX_CMD_MASK;
    if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI ||
        op == FUTEX_WAIT_REQUEUE_PI)
      Count(kWaits);
  }
  return NEXT(syscall, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
#endif
