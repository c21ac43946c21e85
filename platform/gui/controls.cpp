// The window, the canvas and the drop-down lists as Qt widgets that post into the event queue.
#include <QComboBox>
#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QWindow>

#include "gui/qt_internal.h"

namespace gui {

// A top-level window whose close request only becomes an event. It keeps its whole rectangle,
// frame included, at the size asked for once the window manager tells the frame's extents.
struct Window : QWidget {
  int outerWidth, outerHeight;

  Window(int width, int height)
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
        outerWidth(width), outerHeight(height) {}

  void FitToFrame() {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize client(outerWidth - frame.left() - frame.right(),
                       outerHeight - frame.top() - frame.bottom());
    if (client != size() && client.isValid()) setFixedSize(client);
  }

  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Close:
        e->ignore();
        detail::Post(EventKind::WindowClose, this);
        return true;
      case QEvent::Move:
        FitToFrame();
        detail::Post(EventKind::WindowMoved, this);
        break;
      case QEvent::Resize:
        FitToFrame();
        detail::Post(EventKind::WindowResized, this);
        break;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::ApplicationStateChange:
        detail::Post(EventKind::Other, this);
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }
};

// The canvas shows the last presented back buffer. When the system asks for painting it also
// queues a canvas paint request, so that the program paints a fresh frame.
struct Canvas : QWidget {
  draw::Context* context = nullptr;
  QImage shown;
  bool presenting = false;

  explicit Canvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
  }

  void Show(const std::uint32_t* pixels, int width, int height) {
    // The back buffer stays where it is, so it is wrapped once and shown in place afterwards.
    if (shown.constBits() != reinterpret_cast<const uchar*>(pixels) || shown.width() != width ||
        shown.height() != height) {
      shown = QImage(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                     QImage::Format_RGB32);
    }
    // Sent as it comes: the drawing facility presents no frame made of what the one it presented
    // last was made of, so an unchanged picture never gets this far.
    presenting = true;
    repaint();
    presenting = false;
  }

  void paintEvent(QPaintEvent*) override {
    if (!shown.isNull()) {
      QPainter painter(this);
      painter.drawImage(0, 0, shown);
    }
    if (!presenting) detail::Post(EventKind::CanvasPaint, this);
  }

  void mousePressEvent(QMouseEvent* e) override {
    int button = 0;
    switch (e->button()) {
      case Qt::LeftButton: button = 1; break;
      case Qt::RightButton: button = 2; break;
      case Qt::MiddleButton: button = 3; break;
      default: break;
    }
    if (button) detail::Post(EventKind::MouseDown, this, button);
    else detail::Post(EventKind::Other, this);
  }
  void mouseReleaseEvent(QMouseEvent*) override { detail::Post(EventKind::Other, this); }
  void mouseMoveEvent(QMouseEvent*) override { detail::Post(EventKind::Other, this); }
  void wheelEvent(QWheelEvent*) override { detail::Post(EventKind::Other, this); }
  void enterEvent(QEnterEvent*) override { detail::Post(EventKind::Other, this); }
  void leaveEvent(QEvent*) override { detail::Post(EventKind::Other, this); }
  void keyPressEvent(QKeyEvent*) override { detail::Post(EventKind::Other, this); }
  void keyReleaseEvent(QKeyEvent*) override { detail::Post(EventKind::Other, this); }
};

struct List : QComboBox {
  ChoiceRecord record;

  explicit List(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::InsertAtBottom);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    setPalette(palette);
    connect(this, &QComboBox::activated, this, [this](int index) { Choose(index); });
  }

  void Choose(int index) {
    if (currentIndex() != index) setCurrentIndex(index);
    detail::ReportChoice(record, this, index);
  }
};

Window* CreateTopLevelWindow(const std::string& title, int x, int y, int width, int height) {
  auto* window = new Window(width, height);
  window->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  window->setFixedSize(width, height);
  window->move(x, y);
  window->show();
  return window;
}

Canvas* CreateCanvas(Window* parent, int x, int y, int width, int height) {
  auto* canvas = new Canvas(parent);
  canvas->setGeometry(x, y, width, height);
  canvas->context = draw::CreateContext(
      width, height, [canvas](const std::uint32_t* pixels, int w, int h) { canvas->Show(pixels, w, h); });
  canvas->show();
  return canvas;
}

List* CreateList(Window* parent, int x, int y, int width, int height) {
  auto* list = new List(parent);
  list->setGeometry(x, y, width, height);
  list->show();
  return list;
}

void AppendItem(List* list, const std::string& text) {
  // The list shows the name decoded as UTF-8 but keeps its bytes, which ItemText gives back.
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  const bool wasEmpty = list->count() == 0;
  list->addItem(QString::fromUtf8(bytes), bytes);
  // Qt selects the first item added to an empty list; the list shows no selection until one is
  // made.
  if (wasEmpty) list->setCurrentIndex(-1);
}

void SelectItem(List* list, int index) {
  list->setCurrentIndex(index);
  list->record.Select(index);
}

int SelectedIndex(const List* list) { return list->currentIndex(); }

std::string ItemText(const List* list, int index) {
  const QByteArray bytes = list->itemData(index).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int ItemCount(const List* list) { return list->count(); }

void ChooseItem(List* list, int index) { list->Choose(index); }

draw::Context* DrawingContext(Canvas* canvas) { return canvas ? canvas->context : nullptr; }

void FreeCanvas(Canvas* canvas) {
  draw::DestroyContext(canvas->context);
  delete canvas;
}

void RequestClose(Window* window) { window->close(); }

}  // namespace gui
