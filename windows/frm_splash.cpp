#include "windows/frm_splash.h"

#include "assets/builtin_pictures.h"
#include "platform/guarded.h"
#include "platform/window_manager.h"
#include "windows/controls.h"
#include "windows/session.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace thump {
namespace {

// The bare surface of the splash: a left press on it dismisses the splash.
class SplashSurface final : public QWidget {
 public:
  SplashSurface(QWidget* parent, std::function<void()> onClick) : QWidget(parent), onClick_(std::move(onClick)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) onClick_();
    event->accept();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), guard_(&RunGuarded) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowIcon(assets::WindowIcon());
  setAttribute(Qt::WA_QuitOnClose, false);
  setFocusPolicy(Qt::StrongFocus);
  // Nothing on the splash says how to go on; a screen reader can.
  setAccessibleName(QStringLiteral("Thumpaloo"));
  setAccessibleDescription(QStringLiteral("빈 곳을 누르거나 아무 키나 누르면 게임 창이 열립니다."));

  setPalette(ClassicPalette(QColor(224, 224, 224), Qt::black));
  setAutoFillBackground(true);

  client_ = new SplashSurface(this, [this] { guard_([this] { Form_Click(); }); });
  client_->setObjectName(QStringLiteral("frmSplashClient"));
  client_->setGeometry(kBorder, kBorder, Px(7380), Px(4245));

  auto* picture = new PictureBox(client_, true, false);
  picture->setObjectName(QStringLiteral("Picture1"));
  picture->setGeometry(Px(120), Px(840), Px(2175), Px(2175));
  picture->SetImage(assets::Mascot());
  picture->setAccessibleName(QStringLiteral("두더지 마스코트"));
  SwallowPresses(picture);

  const QList<QLabel*> labels{
      MakeLabel(client_, QStringLiteral("Label1"), QStringLiteral("Thumpaloo"), 3000, 480, 3810, 780, true,
                WindowFont(FontFace::TimesNewRoman, 27.75, true, true), QColor(0, 128, 128)),
      MakeLabel(client_, QStringLiteral("Label2"), QStringLiteral("Ver 1.5"), 5640, 1320, 915, 240, true,
                WindowFont(FontFace::Gulim, 12, true, true)),
      MakeLabel(client_, QStringLiteral("Label5"), QStringLiteral("두더지 공작소"), 3840, 2040, 3285, 480, false,
                WindowFont(FontFace::Batang, 12, true, true), QColor(128, 0, 128)),
      MakeLabel(client_, QStringLiteral("Label4"), QStringLiteral(" Quellitrax"), 4560, 2880, 2535, 615, false,
                WindowFont(FontFace::TimesNewRoman, 15.75, true, false), QColor(255, 0, 0)),
      MakeLabel(client_, QStringLiteral("Label3"), QStringLiteral("Built with Qt 6 and PulseAudio"), 3600, 3720, 3330,
                270, true, WindowFont(FontFace::TimesNewRoman, 9.75, true, true)),
  };
  for (QLabel* label : labels) SwallowPresses(label);

  setFixedSize(client_->width() + 2 * kBorder, client_->height() + 2 * kBorder);
  // Placed by its client area; a compositor that places windows itself ignores this.
  move(Px(3915) - kBorder, Px(3225) - kBorder);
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
