// The yardstick for start-up time and memory: the smallest Qt 6 program with one window of the
// drum player's size.
#include <QApplication>
#include <QWidget>

#include "app/layout.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal Window");
  window.setGeometry(kWindowRect.x, kWindowRect.y, kWindowRect.width, kWindowRect.height);
  window.show();
  return app.exec();
}
