// The yardstick for start-up time and memory: the smallest Qt 6 program with one window of the
// drum player's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal Window");
  window.setGeometry(40, 40, 270, 458);
  window.show();
  return app.exec();
}
