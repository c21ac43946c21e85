/* A drum kit faked for SDL's own Linux joystick code, loaded with LD_PRELOAD into the real player.
 *
 * SDL_JOYSTICK_DEVICE names a FIFO. Every open of that path gets a socket of its own instead, as
 * every reader of an evdev device gets a queue of its own (SDL opens the device to probe it and
 * again to read it; the player opens it once more for its wake-up). A thread reads the
 * `struct input_event` records that the test writes to the FIFO and hands them to every socket
 * still open, a whole frame at a time. The evdev ioctls on these sockets are answered from the
 * environment:
 *
 *   FAKE_KIT_ID    vendor:product in hex ("12ba:0210")
 *   FAKE_KIT_NAME  the device's name
 *   FAKE_KIT_KEYS  the key codes it has, comma-separated ("0x120,0x121,...")
 *   FAKE_KIT_ABS   the absolute axes it has, comma-separated
 *   FAKE_KIT_HELD  the key codes held down from the start (as EVIOCGKEY tells them)
 *
 * The classic joystick interface's JSIOCGNAME fails, so SDL reads the kit through evdev. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_OPENS 16
#define LONG_BITS (8 * sizeof(unsigned long))

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int ours[MAX_OPENS];   /* the sockets handed out, -1 when free */
static int feeds[MAX_OPENS];  /* their other ends, written by the feeder */
static int opens;
static pthread_t feeder;
static int feeding;

static unsigned long keys[KEY_MAX / LONG_BITS + 1];
static unsigned long held[KEY_MAX / LONG_BITS + 1];
static unsigned long axes[ABS_MAX / LONG_BITS + 1];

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

static const char* Device(void) { return getenv("SDL_JOYSTICK_DEVICE"); }

static int IsOurs(int fd) {
  int found = 0;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < opens; ++i) found |= ours[i] == fd;
  pthread_mutex_unlock(&lock);
  return found;
}

/* Hands the records written to the FIFO to every socket still open, a frame (the events up to
 * and with SYN_REPORT) at a time, as evdev wakes its readers only once a frame is whole. */
static void* Feed(void* fifoPath) {
  int (*realOpen)(const char*, int, ...) = dlsym(RTLD_NEXT, "open");
  /* Read and write, so that the FIFO neither blocks this open nor ends when the test closes it. */
  const int fifo = realOpen((const char*)fifoPath, O_RDWR | O_CLOEXEC);
  struct input_event frame[64];
  int events = 0;
  while (fifo >= 0 && read(fifo, &frame[events], sizeof frame[0]) == (ssize_t)sizeof frame[0]) {
    const struct input_event event = frame[events++];
    if (!(event.type == EV_SYN && event.code == SYN_REPORT) && events < 64) continue;
    pthread_mutex_lock(&lock);
    for (int e = 0; e < events; ++e) {
      if (frame[e].type != EV_KEY || frame[e].code > KEY_MAX) continue;
      if (frame[e].value) SetBit(held, frame[e].code);
      else ClearBit(held, frame[e].code);
    }
    const size_t bytes = (size_t)events * sizeof frame[0];
    events = 0;
    for (int i = 0; i < opens; ++i) {
      if (feeds[i] >= 0 && send(feeds[i], frame, bytes, MSG_NOSIGNAL) != (ssize_t)bytes) {
        ((int (*)(int))dlsym(RTLD_NEXT, "close"))(feeds[i]);  /* that reader is gone */
        feeds[i] = -1;
      }
    }
    pthread_mutex_unlock(&lock);
  }
  return NULL;
}

/* A new queue for an open of the device: one end for the opener, the other for the feeder. */
static int OpenKit(int flags) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  if (flags & O_NONBLOCK) fcntl(pair[0], F_SETFL, O_NONBLOCK);
  pthread_mutex_lock(&lock);
  if (opens == MAX_OPENS) {
    pthread_mutex_unlock(&lock);
    ((int (*)(int))dlsym(RTLD_NEXT, "close"))(pair[0]);
    ((int (*)(int))dlsym(RTLD_NEXT, "close"))(pair[1]);
    errno = EMFILE;
    return -1;
  }
  if (opens == 0) {
    ReadCodes("FAKE_KIT_KEYS", keys, KEY_MAX);
    ReadCodes("FAKE_KIT_ABS", axes, ABS_MAX);
    ReadCodes("FAKE_KIT_HELD", held, KEY_MAX);
  }
  ours[opens] = pair[0];
  feeds[opens] = pair[1];
  ++opens;
  if (!feeding) {
    feeding = 1;
    pthread_create(&feeder, NULL, Feed, (void*)Device());
  }
  pthread_mutex_unlock(&lock);
  return pair[0];
}

static int IsDevice(const char* path) {
  const char* device = Device();
  return path && device && strcmp(path, device) == 0;
}

#define OPEN_WRAPPER(name, ...)                                                  \
  int name(const char* path, int flags, ...) {                                   \
    if (IsDevice(path)) return OpenKit(flags);                                   \
    int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #name);                \
    va_list list;                                                                \
    va_start(list, flags);                                                       \
    const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(list, mode_t) : 0; \
    va_end(list);                                                                \
    return real(path, flags, mode);                                              \
  }
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

int openat(int dir, const char* path, int flags, ...) {
  if (IsDevice(path)) return OpenKit(flags);
  int (*real)(int, const char*, int, ...) = dlsym(RTLD_NEXT, "openat");
  va_list list;
  va_start(list, flags);
  const mode_t mode = (flags & (O_CREAT | __O_TMPFILE)) ? va_arg(list, mode_t) : 0;
  va_end(list);
  return real(dir, path, flags, mode);
}

int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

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
  for (int i = 0; i < opens; ++i) {
    if (ours[i] != fd) continue;
    ours[i] = -1;
    if (feeds[i] >= 0) {
      int (*real)(int) = dlsym(RTLD_NEXT, "close");
      real(feeds[i]);
      feeds[i] = -1;
    }
  }
  pthread_mutex_unlock(&lock);
  int (*real)(int) = dlsym(RTLD_NEXT, "close");
  return real(fd);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list list;
  va_start(list, request);
  void* arg = va_arg(list, void*);
  va_end(list);
  if (IsOurs(fd)) return Answer(request, arg);
  int (*real)(int, unsigned long, ...) = dlsym(RTLD_NEXT, "ioctl");
  return real(fd, request, arg);
}
