// A small program the process tests start, to watch what only a whole process shows:
// its directory, its exit status and its last output.
#include "platform/pictures/asset_dir.h"
#include "platform/runtime/guarded.h"
#include "platform/pictures/picture_loader.h"
#include "platform/runtime/program_end.h"
#include "platform/sound/sound_player.h"
#include "tests/fakes/sdl_output.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool gLoud = false;  // armed once the process has something to end

struct LoudAtExit {
  ~LoudAtExit() {
    if (gLoud) std::fputs("static destructor ran\n", stdout);
  }
};
LoudAtExit loudAtExit;

class AskingWindow final : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override {
    std::fputs("close handler ran\n", stdout);
    event->ignore();
  }
};

// Answers the first message box, after printing its text.
void AnswerFirstBox() {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      poll->stop();
      std::printf("box: %s\n", box->text().toUtf8().constData());
      std::fflush(stdout);
      box->accept();
    }
  });
  poll->start(10);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "appdir") {
    std::printf("%s\n", thump::QtAssetDir().AppDir().c_str());
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gLoud = true;
  std::atexit([] { std::fputs("atexit ran\n", stdout); });
  AskingWindow window;
  window.show();
  thump::StreamSoundPlayer::Options options;
  options.output = [] { return thump::MakeSdlOutput("dummy"); };
  thump::StreamSoundPlayer sound(options);
  if (argc > 2) sound.PlaySoundAsync(argv[2]);

  if (mode == "guard") {
    AnswerFirstBox();
    QTimer::singleShot(0, [] {
      thump::RunGuarded([] {
        thump::QtPictureLoader loader;
        loader.LoadPictureFile(thump::QtAssetDir().AppDir() + "/no-such-picture.bmp");
      });
      std::fputs("after the guard\n", stdout);
    });
  } else if (mode == "end") {
    QTimer::singleShot(50, [] {
      std::cout << "before the end";  // no newline: the end must flush it
      std::fputs(", said twice", stdout);
      thump::QtProgramEnd().EndProgram();
    });
  } else {
    std::fprintf(stderr, "usage: %s appdir|guard|end [wave]\n", argv[0]);
    return 2;
  }
  app.exec();
  std::fputs("event loop returned\n", stdout);
  return 3;
}
