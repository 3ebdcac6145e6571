#include "windows/frm_splash.h"

#include "assets/builtin_pictures.h"
#include "platform/runtime/guarded.h"
#include "platform/display/window_manager.h"
#include "windows/controls.h"
#include "windows/session.h"
#include "windows/version.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace thump {

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, (SplashNeedsOrdinaryWindow() ? Qt::Window : Qt::SplashScreen) | Qt::FramelessWindowHint),
      guard_(&RunGuarded) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowIcon(assets::WindowIcon());
  setAttribute(Qt::WA_QuitOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  // Nothing on the splash says how to go on; a screen reader can.
  setAccessibleName(QStringLiteral("Thumpaloo"));
  setAccessibleDescription(QStringLiteral("빈 곳을 누르거나 아무 키나 누르면 게임 창이 열립니다."));

  setPalette(ClassicPalette(QColor(224, 224, 224), Qt::black));
  setAutoFillBackground(true);

  // No painting: the splash's own colour and border show through.
  client_ = new WindowSurface(this, [this] { guard_([this] { Form_Click(); }); });
  client_->setObjectName(QStringLiteral("frmSplashClient"));
  client_->setGeometry(kBorder, kBorder, Px(layout::kSplashClient.width), Px(layout::kSplashClient.height));

  auto* picture = new PictureBox(client_, Border::Standard, Sizing::Fixed);
  picture->setObjectName(QStringLiteral("Picture1"));
  picture->setGeometry(Px(layout::kSplashPicture));
  picture->SetImage(assets::Mascot());
  picture->setAccessibleName(QStringLiteral("두더지 마스코트"));
  SwallowPresses(picture);

  const LabelEntry labels[] = {
      {"Label1", "Thumpaloo", layout::kSplashTitle, WindowFont(FontFace::TimesNewRoman, 27.75, FontStyle::BoldItalic),
       QColor(0, 128, 128)},
      {"Label2", "Ver " THUMPALOO_VERSION_SHOWN, layout::kSplashVersion,
       WindowFont(FontFace::Gulim, 12, FontStyle::BoldItalic)},
      {"Label5", "두더지 공작소", layout::kSplashMakers, WindowFont(FontFace::Batang, 12, FontStyle::BoldItalic),
       QColor(128, 0, 128)},
      {"Label4", " Quellitrax", layout::kSplashTeam, WindowFont(FontFace::TimesNewRoman, 15.75, FontStyle::Bold),
       QColor(255, 0, 0)},
      {"Label3", "Built with Qt 6, PipeWire, PulseAudio, ALSA", layout::kSplashCredit,
       WindowFont(FontFace::TimesNewRoman, 9.75, FontStyle::BoldItalic)},
  };
  for (const LabelEntry& entry : labels) SwallowPresses(MakeLabel(client_, entry));

  setFixedSize(client_->width() + 2 * kBorder, client_->height() + 2 * kBorder);
  // Placed by its client area; a compositor that places windows itself ignores this.
  move(Px(layout::kSplashClient.left) - kBorder, Px(layout::kSplashClient.top) - kBorder);
  // No caption; Qt alone would fall back to the application name.
  SetExactWindowTitle(this, QString());
}

frmSplash::~frmSplash() = default;

void frmSplash::ShowModeless() {
  KeepOutOfTaskBar(this, game_);
  show();
  raise();
  activateWindow();
  setFocus(Qt::ActiveWindowFocusReason);
}

void frmSplash::Form_Click() { Dismiss(); }

void frmSplash::Form_KeyPress(int /*keyAscii*/) { Dismiss(); }

void frmSplash::Dismiss() {
  hide();
  NextForm();
  // The game window is asked for (through xdg-activation where the compositor has it) while the splash
  // is still Qt's focus window; then the splash lets go of its surface, which is what makes weston hand
  // the keyboard back to the game window.
  ReleaseHiddenWindow(this);
}

void frmSplash::NextForm() {
  if (!game_) return;
  game_->show();
  game_->raise();
  game_->activateWindow();
}

bool frmSplash::event(QEvent* event) {
  // Key preview: every key that produces a character, Tab, Esc and Enter included.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->text().isEmpty()) {
      const int code = key->text().at(0).unicode();
      guard_([this, code] { Form_KeyPress(code); });
      return true;
    }
  }
  return QWidget::event(event);
}

void frmSplash::closeEvent(QCloseEvent* event) {
  if (SessionEnding()) {
    event->accept();
    return;
  }
  // Alt+F4 dismisses the splash like a click, so a window always stays in view.
  event->ignore();
  guard_([this] { Dismiss(); });
}

void frmSplash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}

}  // namespace thump
