// The toolkit's start, the event queue's blocking wait, the start-up stop and the end of the
// process.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "gui/qt_internal.h"
#include "gui/startup_stop.h"
#include "process/process.h"

namespace gui {
namespace {

QApplication* application = nullptr;
std::string applicationTitle;
EventQueue queue;
std::map<int, QSocketNotifier*> watchedDescriptors;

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

// Passes a tool the window's key presses and releases without taking them away from Qt.
class KeyFilter : public QObject {
 public:
  explicit KeyFilter(std::function<void(int, bool)> observer) : observer_(std::move(observer)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool press = e->type() == QEvent::KeyPress, release = e->type() == QEvent::KeyRelease;
    // A key event travels from the focus widget up to the window; take it once, where it starts.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if ((press || release) && watched == target) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (!key->isAutoRepeat()) observer_(key->key(), press);
    }
    return false;
  }

 private:
  std::function<void(int, bool)> observer_;
};

}  // namespace

namespace detail {
EventQueue& Queue() { return queue; }
void Post(EventKind kind, const void* source, int data) { queue.Push(Event{kind, source, data}); }
QWidget* LastWindow() {
  const auto windows = QApplication::topLevelWidgets();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->isWindow()) return *it;
  }
  return nullptr;
}
}  // namespace detail

void Init() {
  if (application) return;
  // The command line is the program's, and the program ignores it: Qt sees only a name.
  static int argc = 1;
  static char name[] = "btrx-drums";
  static char* argv[] = {name, nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
  application = new QApplication(argc, argv);
  qInstallMessageHandler(previous);
  QApplication::setQuitOnLastWindowClosed(false);
}

void SetApplicationTitle(const std::string& title) { applicationTitle = title; }
const std::string& ApplicationTitle() { return applicationTitle; }

Event WaitEvent() {
  Event event;
  while (!queue.Pop(&event)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return event;
}

bool PostEvent(const Event& event) { return queue.Push(event); }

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

void UnwatchDescriptor(int fd) {
  const auto it = watchedDescriptors.find(fd);
  if (it == watchedDescriptors.end()) return;
  it->second->setEnabled(false);
  it->second->deleteLater();
  watchedDescriptors.erase(it);
}

void ObserveKeys(std::function<void(int key, bool down)> observer) {
  application->installEventFilter(new KeyFilter(std::move(observer)));
}

void RunLater(int milliseconds, std::function<void()> action) {
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, application, std::move(action));
}

void detail::ShowStartupStopBox(const std::string& text) {
  QWidget* owner = QApplication::activeWindow();
  if (!owner) owner = detail::LastWindow();
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(applicationTitle.c_str()),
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
