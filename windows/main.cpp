#include <QApplication>
#include <QLabel>

// A placeholder window until the game window lands.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Thumpaloo");
  label.setWindowTitle("Thumpaloo");
  label.resize(592, 487);
  label.show();
  return app.exec();
}
