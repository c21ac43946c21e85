/* A drum kit faked for SDL's own Linux joystick code, loaded with LD_PRELOAD into the real player.
 *
 * FAKE_KIT_DIR is a folder that stands for /dev/input: paths under /dev/input are looked up there
 * (stat, scandir, inotify), so SDL finds and watches the kit's device nodes, the files named
 * eventN that the test puts there, as it finds a real kit. Every open of such a node gets a
 * socket of its own, as every reader of an evdev device gets a queue of its own (SDL opens the
 * device to probe it and again to read it; the player opens it once more for its wake-up). A
 * thread reads the `struct input_event` records that the test writes to the FIFO FAKE_KIT_FEED
 * and hands them to every queue still open, a whole frame at a time. The kit is unplugged by
 * removing its node: the queues opened on it fail their reads with ENODEV from then on, as a
 * removed device's do, and a record of type 0xffff in the feed wakes their readers (as the kernel
 * wakes a removed device's readers); a node put there afterwards is the kit plugged in again. Each
 * open of a node adds a line "open NODE" to the file FAKE_KIT_LOG, when given; and once every queue
 * still fed has been read up to the Nth frame handed out (the player has taken the frames: SDL's
 * reader, which counts a frame's presses in the same read of the port, and the player's own watch
 * alike), a line "taken N" follows there, N counting from 1 at the first frame. The evdev ioctls
 * on the queues are answered from the environment:
 *
 *   FAKE_KIT_ID    vendor:product in hex ("12ba:0210")
 *   FAKE_KIT_NAME  the device's name
 *   FAKE_KIT_KEYS  the key codes it has, comma-separated ("0x120,0x121,...")
 *   FAKE_KIT_ABS   the absolute axes it has, comma-separated
 *   FAKE_KIT_HELD  the key codes held down when it is plugged in (as EVIOCGKEY tells them)
 *
 * The classic joystick interface's JSIOCGNAME fails, so SDL reads the kit through evdev. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#define MAX_OPENS 32
#define LONG_BITS (8 * sizeof(unsigned long))
#define UNPLUG 0xffff /* a record that wakes the readers of removed nodes */
#define INPUT_DIR "/dev/input"

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int ours[MAX_OPENS];   /* the queues handed out, -1 when closed */
static int feeds[MAX_OPENS];  /* their other ends, written by the feeder; -1 once unplugged */
static int nodes[MAX_OPENS];  /* the number of the node each was opened on */
static size_t pending[MAX_OPENS];  /* bytes handed to each queue and not yet read from it */
static long handed[MAX_OPENS];     /* the number of the last frame handed to each queue */
static long taken[MAX_OPENS];      /* ... of the last frame read from it (nothing pending) */
static long frames;                /* frames handed out so far */
static long takenLogged;           /* the last "taken N" written */
static int opens;
static pthread_t feeder;
static int feeding;

static unsigned long keys[KEY_MAX / LONG_BITS + 1];
static unsigned long held[KEY_MAX / LONG_BITS + 1];
static unsigned long axes[ABS_MAX / LONG_BITS + 1];

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static void SetBit(unsigned long* bits, unsigned bit) {
  bits[bit / LONG_BITS] |= 1UL << (bit % LONG_BITS);
}
static void ClearBit(unsigned long* bits, unsigned bit) {
  bits[bit / LONG_BITS] &= ~(1UL << (bit % LONG_BITS));
}

static void ReadCodes(const char* variable, unsigned long* bits, unsigned max) {
  const char* text = getenv(variable);
  while (text && *text) {
    char* end;
    const unsigned long code = strtoul(text, &end, 0);
    if (end == text) break;
    if (code <= max) SetBit(bits, (unsigned)code);
    text = *end == ',' ? end + 1 : end;
  }
}

/* The test's folder for a path under /dev/input (into `out`), or the path itself. */
static const char* Redirect(const char* path, char* out, size_t size) {
  const char* dir = getenv("FAKE_KIT_DIR");
  const size_t n = strlen(INPUT_DIR);
  if (!path || !dir || strncmp(path, INPUT_DIR, n) != 0 || (path[n] != '\0' && path[n] != '/'))
    return path;
  snprintf(out, size, "%s%s", dir, path + n);
  return out;
}

/* The number N of a kit node's path ("/dev/input/eventN"), or -1 for every other path. */
static int NodeNumber(const char* path) {
  const char* prefix = INPUT_DIR "/event";
  if (!path || strncmp(path, prefix, strlen(prefix)) != 0) return -1;
  char* end;
  const long n = strtol(path + strlen(prefix), &end, 10);
  return *end == '\0' && n >= 0 && n < 1000 ? (int)n : -1;
}

static int IsNode(const char* path) {
  char redirected[4096];
  struct stat sb;
  return NodeNumber(path) >= 0 &&
         REAL(stat)(Redirect(path, redirected, sizeof redirected), &sb) == 0;
}

static int NodeGone(int node) {
  char path[64];
  snprintf(path, sizeof path, INPUT_DIR "/event%d", node);
  return !IsNode(path);
}

static int Index(int fd) {
  for (int i = 0; i < opens; ++i) {
    if (ours[i] == fd) return i;
  }
  return -1;
}

static void Log(const char* what, const char* path) {
  const char* log = getenv("FAKE_KIT_LOG");
  if (!log) return;
  const int fd = REAL(open)(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[4200];
  const int n = snprintf(line, sizeof line, "%s %s\n", what, path);
  if (write(fd, line, (size_t)n) != n) { /* the test finds the line missing */ }
  REAL(close)(fd);
}

/* The queues of removed nodes lose their device: the feeder lets go of them, which wakes their
 * readers. The kit comes back with the keys held at rest. */
static void Unplug(void) {
  for (int i = 0; i < opens; ++i) {
    if (feeds[i] < 0 || !NodeGone(nodes[i])) continue;
    REAL(close)(feeds[i]);
    feeds[i] = -1;
  }
  memset(held, 0, sizeof held);
  ReadCodes("FAKE_KIT_HELD", held, KEY_MAX);
}

/* Hands the records written to the feed to every queue still fed, a frame (the events up to
 * and with SYN_REPORT) at a time, as evdev wakes its readers only once a frame is whole. */
static void* Feed(void* unused) {
  (void)unused;
  /* Read and write, so that the FIFO neither blocks this open nor ends when the test closes it. */
  const int fifo = REAL(open)(getenv("FAKE_KIT_FEED"), O_RDWR | O_CLOEXEC);
  struct input_event frame[64];
  int events = 0;
  while (fifo >= 0 &&
         REAL(read)(fifo, &frame[events], sizeof frame[0]) == (ssize_t)sizeof frame[0]) {
    const struct input_event event = frame[events++];
    if (event.type == UNPLUG) {
      events = 0;
      pthread_mutex_lock(&lock);
      Unplug();
      pthread_mutex_unlock(&lock);
      continue;
    }
    if (!(event.type == EV_SYN && event.code == SYN_REPORT) && events < 64) continue;
    pthread_mutex_lock(&lock);
    for (int e = 0; e < events; ++e) {
      if (frame[e].type != EV_KEY || frame[e].code > KEY_MAX) continue;
      if (frame[e].value) SetBit(held, frame[e].code);
      else ClearBit(held, frame[e].code);
    }
    const size_t bytes = (size_t)events * sizeof frame[0];
    events = 0;
    ++frames;
    for (int i = 0; i < opens; ++i) {
      if (feeds[i] < 0) continue;
      if (send(feeds[i], frame, bytes, MSG_NOSIGNAL) != (ssize_t)bytes) {
        REAL(close)(feeds[i]);  /* that reader is gone */
        feeds[i] = -1;
        continue;
      }
      pending[i] += bytes;
      handed[i] = frames;
    }
    pthread_mutex_unlock(&lock);
  }
  return NULL;
}

/* A new queue for an open of a node: one end for the opener, the other for the feeder. */
static int OpenKit(const char* path, int flags) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  if (flags & O_NONBLOCK) fcntl(pair[0], F_SETFL, O_NONBLOCK);
  pthread_mutex_lock(&lock);
  int slot = Index(-1);
  if (slot < 0 && opens < MAX_OPENS) slot = opens++;
  if (slot < 0) {
    pthread_mutex_unlock(&lock);
    REAL(close)(pair[0]);
    REAL(close)(pair[1]);
    errno = EMFILE;
    return -1;
  }
  if (!feeding) {
    ReadCodes("FAKE_KIT_KEYS", keys, KEY_MAX);
    ReadCodes("FAKE_KIT_ABS", axes, ABS_MAX);
    ReadCodes("FAKE_KIT_HELD", held, KEY_MAX);
    feeding = 1;
    pthread_create(&feeder, NULL, Feed, NULL);
  }
  ours[slot] = pair[0];
  feeds[slot] = pair[1];
  nodes[slot] = NodeNumber(path);
  pending[slot] = 0;
  handed[slot] = taken[slot] = frames;
  pthread_mutex_unlock(&lock);
  Log("open", path);
  return pair[0];
}

#define OPEN_WRAPPER(name)                                                        \
  int name(const char* path, int flags, ...) {                                   \
    if (IsNode(path)) return OpenKit(path, flags);                               \
    va_list list;                                                                \
    va_start(list, flags);                                                       \
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(list, mode_t) : 0; \
    va_end(list);                                                                \
    char redirected[4096];                                                       \
    return REAL(name)(Redirect(path, redirected, sizeof redirected), flags, mode); \
  }
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

int openat(int dir, const char* path, int flags, ...) {
  if (IsNode(path)) return OpenKit(path, flags);
  va_list list;
  va_start(list, flags);
  const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(list, mode_t) : 0;
  va_end(list);
  char redirected[4096];
  return REAL(openat)(dir, Redirect(path, redirected, sizeof redirected), flags, mode);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

/* A kit node is a character device of the input major, numbered as its name says. */
int stat(const char* path, struct stat* sb) {
  char redirected[4096];
  const int result = REAL(stat)(Redirect(path, redirected, sizeof redirected), sb);
  if (result == 0 && NodeNumber(path) >= 0) {
    sb->st_mode = (sb->st_mode & ~(mode_t)S_IFMT) | S_IFCHR;
    sb->st_rdev = makedev(13, 64 + (unsigned)NodeNumber(path));
  }
  return result;
}

int scandir(const char* dir, struct dirent*** list, int (*filter)(const struct dirent*),
            int (*compare)(const struct dirent**, const struct dirent**)) {
  char redirected[4096];
  return REAL(scandir)(Redirect(dir, redirected, sizeof redirected), list, filter, compare);
}

DIR* opendir(const char* dir) {
  char redirected[4096];
  return REAL(opendir)(Redirect(dir, redirected, sizeof redirected));
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  char redirected[4096];
  return REAL(inotify_add_watch)(fd, Redirect(path, redirected, sizeof redirected), mask);
}

/* A removed node's queue fails every read, as a removed evdev device does. */
static int Unplugged(int fd) {
  if (fd < 0) return 0;
  pthread_mutex_lock(&lock);
  const int i = Index(fd);
  const int node = i >= 0 ? nodes[i] : -1;
  pthread_mutex_unlock(&lock);
  return node >= 0 && NodeGone(node);
}

/* Counts what a read took from a kit's queue; writes "taken N" once every queue still fed has
 * been read up to frame N. */
static void Took(int fd, ssize_t bytes) {
  if (bytes <= 0) return;
  pthread_mutex_lock(&lock);
  const int i = Index(fd);
  long least = frames;
  if (i >= 0 && feeds[i] >= 0) {
    pending[i] -= (size_t)bytes < pending[i] ? (size_t)bytes : pending[i];
    if (pending[i] == 0) taken[i] = handed[i];
    for (int q = 0; q < opens; ++q) {
      if (ours[q] >= 0 && feeds[q] >= 0 && taken[q] < least) least = taken[q];
    }
  }
  const int report = i >= 0 && least > takenLogged;
  if (report) takenLogged = least;
  pthread_mutex_unlock(&lock);
  if (report) {
    char number[32];
    snprintf(number, sizeof number, "%ld", least);
    Log("taken", number);
  }
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (Unplugged(fd)) {
    errno = ENODEV;
    return -1;
  }
  const ssize_t n = REAL(read)(fd, buffer, size);
  const int saved = errno;
  Took(fd, n);
  errno = saved;
  return n;
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t room) {
  (void)room;
  return read(fd, buffer, size);
}

/* Copies `size` bytes of `bits` (as many as the caller's buffer takes) and gives the count. */
static int GiveBits(void* out, unsigned size, const void* bits, unsigned have) {
  memset(out, 0, size);
  const unsigned n = size < have ? size : have;
  if (n > 0) memcpy(out, bits, n);
  return (int)n;
}

static int Answer(unsigned long request, void* arg) {
  const unsigned type = _IOC_TYPE(request), nr = _IOC_NR(request), size = _IOC_SIZE(request);
  if (type != 'E' || _IOC_DIR(request) != _IOC_READ) {
    errno = ENOTTY;  /* JSIOCGNAME and everything else: not the classic joystick interface */
    return -1;
  }
  if (nr == _IOC_NR(EVIOCGID)) {
    struct input_id id = {BUS_USB, 0, 0, 0x0110};
    const char* text = getenv("FAKE_KIT_ID");
    if (text) {
      char* end;
      id.vendor = (unsigned short)strtoul(text, &end, 16);
      if (*end == ':') id.product = (unsigned short)strtoul(end + 1, NULL, 16);
    }
    memcpy(arg, &id, sizeof id);
    return 0;
  }
  if (nr == _IOC_NR(EVIOCGNAME(0))) {
    const char* name = getenv("FAKE_KIT_NAME");
    if (!name) name = "Fake Kit";
    memset(arg, 0, size);
    strncpy(arg, name, size ? size - 1 : 0);
    return (int)strlen(arg) + 1;
  }
  if (nr == _IOC_NR(EVIOCGKEY(0))) {
    pthread_mutex_lock(&lock);
    const int n = GiveBits(arg, size, held, sizeof held);
    pthread_mutex_unlock(&lock);
    return n;
  }
  if (nr >= _IOC_NR(EVIOCGABS(0)) && nr < _IOC_NR(EVIOCGABS(0)) + ABS_CNT) {
    const unsigned axis = nr - _IOC_NR(EVIOCGABS(0));
    struct input_absinfo info = {0};
    info.minimum = axis >= ABS_HAT0X && axis <= ABS_HAT3Y ? -1 : 0;
    info.maximum = axis >= ABS_HAT0X && axis <= ABS_HAT3Y ? 1 : 255;
    info.value = axis >= ABS_HAT0X && axis <= ABS_HAT3Y ? 0 : 128;
    memcpy(arg, &info, sizeof info < size ? sizeof info : size);
    return 0;
  }
  if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(0, 0)) + EV_CNT) {
    const unsigned ev = nr - _IOC_NR(EVIOCGBIT(0, 0));
    if (ev == 0) {
      unsigned long types[1] = {(1UL << EV_SYN) | (1UL << EV_KEY) | (1UL << EV_ABS)};
      return GiveBits(arg, size, types, sizeof types);
    }
    if (ev == EV_KEY) return GiveBits(arg, size, keys, sizeof keys);
    if (ev == EV_ABS) return GiveBits(arg, size, axes, sizeof axes);
    return GiveBits(arg, size, NULL, 0);  /* no relative axes, no force feedback */
  }
  errno = ENOTTY;
  return -1;
}

/* A closed queue's number may come back for another file: it is no longer the kit's. */
int close(int fd) {
  pthread_mutex_lock(&lock);
  const int i = fd >= 0 ? Index(fd) : -1;
  if (i >= 0) {
    ours[i] = -1;
    if (feeds[i] >= 0) REAL(close)(feeds[i]);
    feeds[i] = -1;
  }
  pthread_mutex_unlock(&lock);
  return REAL(close)(fd);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list list;
  va_start(list, request);
  void* arg = va_arg(list, void*);
  va_end(list);
  pthread_mutex_lock(&lock);
  const int kit = Index(fd) >= 0;
  pthread_mutex_unlock(&lock);
  if (kit) return Answer(request, arg);
  return REAL(ioctl)(fd, request, arg);
}
