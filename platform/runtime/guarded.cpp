// The last resort for an error no handler caught: said on stderr and in a box, then the program ends.
#include "platform/runtime/guarded.h"
#include "platform/runtime/message_boxes.h"
#include "platform/runtime/process_exit.h"
#include "platform/display/window_manager.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QThread>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace thump {
namespace {

ExitStep& CurrentExitStep() {
  static ExitStep step = [](int status) { detail::ExitProcessNow(status); };
  return step;
}

bool gReporting = false;

void ReportFatal(const std::string& what) noexcept {
  std::fprintf(stderr, "thumpaloo: error: %s\n", what.c_str());
  std::fflush(stderr);
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // A second error while the first is on screen goes straight to the exit.
  if (app != nullptr && !gReporting && QThread::currentThread() == app->thread()) {
    gReporting = true;
    try {
      detail::OpenBoxScope open;
      QMessageBox box(QMessageBox::Critical, QString(), QString(), QMessageBox::NoButton);
      box.setTextFormat(Qt::PlainText);
      box.setText(QStringLiteral("예기치 않은 오류가 생겨 게임을 끝냅니다.\n\n") + QString::fromStdString(what));
      QPushButton* ok = box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
      box.setDefaultButton(ok);
      box.setEscapeButton(ok);
      SetExactWindowTitle(&box, QStringLiteral("Thumpaloo"));
      UseOwnTitleBar(&box);
      box.exec();
    } catch (...) {
      // The report is already on stderr; the exit below still comes.
    }
    gReporting = false;
  }
  CurrentExitStep()(1);
}

}  // namespace

void RunGuarded(const std::function<void()>& handler) noexcept {
  std::string what;
  try {
    if (handler) handler();
    return;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "unknown error";
  }
  ReportFatal(what);
}

ExitStep SetExitStepForTesting(ExitStep step) {
  ExitStep old = std::move(CurrentExitStep());
  CurrentExitStep() = step ? std::move(step) : ExitStep([](int status) { detail::ExitProcessNow(status); });
  return old;
}

}  // namespace thump
