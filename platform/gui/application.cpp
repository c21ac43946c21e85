// The Qt side of the GUI facility: the toolkit's start, its message wait and the wake-up of the
// program's thread, watched descriptors and doorbells, the window's keys, delayed actions, the
// start-up stop's box and the end of the process.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gui/qt_internal.h"
#include "gui/startup_stop.h"
#include "process/process.h"

namespace gui {
namespace {

QApplication* application = nullptr;
std::map<int, QSocketNotifier*> watchedDescriptors;

// Receives the wake-ups of the program's thread (Qt posts events across threads).
const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::registerEventType());
struct WakeReceiver : QObject {
  bool event(QEvent* e) override {
    if (e->type() != kWake) return QObject::event(e);
    detail::TakeInbox();
    return true;
  }
};
std::atomic<WakeReceiver*> wakeReceiver{nullptr};

// Qt ends the process with abort() when it cannot reach a display. While the toolkit starts,
// its messages are held back and a fatal one becomes a single line and status 1.
// The first warning usually names the cause ("could not connect to display :5").
QString firstStartupWarning;

void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    if (firstStartupWarning.isEmpty()) firstStartupWarning = message.section('\n', 0, 0).trimmed();
    return;
  }
  const QString cause =
      firstStartupWarning.isEmpty() ? message.section('\n', 0, 0).trimmed() : firstStartupWarning;
  std::fprintf(stderr, "btrx-drums: cannot start the window system: %s\n", cause.toLocal8Bit().constData());
  std::fflush(stderr);
  _exit(1);
}

// Whether a Wayland compositor's socket is there to connect to, where the Wayland client library
// looks for it (WAYLAND_SOCKET, else WAYLAND_DISPLAY, "wayland-0" by default, in
// XDG_RUNTIME_DIR unless it is a path of its own). Without one the library would only complain.
bool WaylandSocketThere() {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket != nullptr && *socket != '\0') return true;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  std::string path = display != nullptr && *display != '\0' ? display : "wayland-0";
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The window systems Qt tries, in order, the first that starts being taken: the one the user
// names (QT_QPA_PLATFORM, itself a list where the user gives one), then X, the only one on which
// the program may put its window at 40, 40 (on a Wayland desktop through XWayland), then Wayland
// where a compositor's socket is there, for a session without X. A system named that cannot
// start, or that Qt does not know, gives way to the next instead of ending the program.
std::string PlatformsToTry(const char* asked) {
  std::string platforms = asked != nullptr ? asked : "";
  const QStringList named =
      QString::fromLocal8Bit(platforms.c_str()).split(u';', Qt::SkipEmptyParts);
  for (const char* fallback : {"xcb", "wayland"}) {
    const bool there = std::any_of(named.begin(), named.end(), [fallback](const QString& entry) {
      return entry.section(u':', 0, 0).trimmed() == QLatin1String(fallback);
    });
    if (there || (std::string(fallback) == "wayland" && !WaylandSocketThere())) continue;
    if (!platforms.empty()) platforms += ';';
    platforms += fallback;
  }
  return platforms;
}

Key KeyOf(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    return static_cast<Key>(static_cast<int>(Key::Digit0) + (qtKey - Qt::Key_0));
  }
  return Key::Other;
}

// Passes the window's key presses and releases on without taking them away from Qt.
class KeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool press = e->type() == QEvent::KeyPress, release = e->type() == QEvent::KeyRelease;
    // A key event travels from the focus widget up to the window; take it once, where it starts.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if ((press || release) && watched == target) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (!key->isAutoRepeat()) detail::KeyChanged(KeyOf(key->key()), press);
    }
    return false;
  }
};
KeyFilter* keyFilter = nullptr;

}  // namespace

namespace detail {
QWidget* LastWindow() {
  const auto windows = QApplication::topLevelWidgets();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->isWindow()) return *it;
  }
  return nullptr;
}

void WaitForMessages() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

bool WakeProgramThread() {
  WakeReceiver* receiver = wakeReceiver.load();
  if (!receiver) return false;
  QCoreApplication::postEvent(receiver, new QEvent(kWake));
  return true;
}

void WatchKeys() {
  if (keyFilter) return;
  keyFilter = new KeyFilter;
  application->installEventFilter(keyFilter);
}
}  // namespace detail

void Init() {
  if (application) return;
  // The command line is the program's, and the program ignores it: Qt sees only a name and the
  // window systems to try.
  static std::string platforms = PlatformsToTry(std::getenv("QT_QPA_PLATFORM"));
  static char name[] = "btrx-drums";
  static char platformOption[] = "-platform";
  static int argc = 3;
  static char* argv[] = {name, platformOption, platforms.data(), nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
  application = new QApplication(argc, argv);
  qInstallMessageHandler(previous);
  QApplication::setQuitOnLastWindowClosed(false);
  wakeReceiver.store(new WakeReceiver);
}

void WatchDescriptor(int fd, const void* source) {
  UnwatchDescriptor(fd);
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
  // The input itself is read elsewhere (the descriptor is only a doorbell): consume what woke
  // the notifier so that it does not fire again for the same input.
  // A descriptor at its end or failing (a device unplugged) is no longer watched, so that it
  // cannot keep the loop busy.
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, source] {
    char discard[512];
    ssize_t n;
    while ((n = read(fd, discard, sizeof discard)) > 0) {
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      notifier->setEnabled(false);
    detail::Post(EventKind::ControllerInput, source);
  });
  watchedDescriptors[fd] = notifier;
}

// A doorbell is an eventfd: each ring adds to its count, one read takes every ring since.
struct Doorbell {
  int fd;
};

Doorbell* MakeDoorbell(EventKind kind, const void* source) {
  if (!application) return nullptr;
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return nullptr;
  auto* notifier =
      new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, application);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, kind, source] {
    std::uint64_t rings = 0;
    if (read(fd, &rings, sizeof rings) == static_cast<ssize_t>(sizeof rings)) {
      detail::Post(kind, source);
    }
  });
  return new Doorbell{fd};
}

void Ring(Doorbell* bell) {
  if (!bell) return;
  // A signal handler's caller keeps its errno.
  const int saved = errno;
  const std::uint64_t one = 1;
  while (write(bell->fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void UnwatchDescriptor(int fd) {
  const auto it = watchedDescriptors.find(fd);
  if (it == watchedDescriptors.end()) return;
  it->second->setEnabled(false);
  it->second->deleteLater();
  watchedDescriptors.erase(it);
}

void RunLater(int milliseconds, std::function<void()> action) {
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, application, std::move(action));
}

void detail::ShowStartupStopBox(const std::string& text) {
  QWidget* owner = QApplication::activeWindow();
  if (!owner) owner = detail::LastWindow();
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(ApplicationTitle().c_str()),
                  QString::fromUtf8(text.c_str()), QMessageBox::Ok, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setWindowModality(Qt::WindowModal);
  box.exec();
}

void EndProcess() {
  // Facilities register their exit-time clean-up with process::AtQuickExit: audio output stops there,
  // and the lines still waiting for standard output go out as far as it takes them. No stream
  // is flushed wholesale: that would wait on streams the program did not write, such as a file
  // that a stalled audio output's thread holds.
  // Static objects are not destroyed: the window system's objects are still alive.
  process::QuickExit(0);
}

}  // namespace gui
