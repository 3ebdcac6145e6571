#include "assets/builtin_pictures.h"
#include "platform/runtime/guarded.h"
#include "platform/qt_services.h"
#include "platform/display/window_manager.h"
#include "windows/mdl_main.h"

#include "platform/display/session_choice.h"

#include <QApplication>

int main(int argc, char** argv) {
  // The plugin is chosen before Qt reads its environment; see the README for why X11 comes first.
  thump::ApplyPlatformChoice();
  thump::ChooseDesktopTheme();
  thump::QuietDesktopWarnings();
  QApplication app(argc, argv);
  thump::KeepWindowsUnmaximised();
  // Before the first title: the legacy one is written in the character type's encoding.
  thump::UseUtf8CharacterType();
  // Before the first window: Qt's frames and their GL stack only where the compositor draws none.
  thump::ChooseWaylandFrames();
  thump::KeepDialogsOverOwner();
  // Ties the windows to the menu entry, for the icon and grouping on Wayland.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.thumpaloo.Thumpaloo"));
  // The splash is hidden, not closed, so the program ends only through its own way out.
  QApplication::setQuitOnLastWindowClosed(false);

  thump::QtServices services(thump::assets::AnimationFrames());
  thump::mdlMain::Windows windows;
  thump::RunGuarded([&] { windows = thump::mdlMain::Main(services); });
  return QApplication::exec();
}
