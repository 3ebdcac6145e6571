// The yardstick for start-up and rest: a bare Qt window with one label, nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Thumpaloo")));
  window.resize(592, 487);
  window.show();
  return QApplication::exec();
}
