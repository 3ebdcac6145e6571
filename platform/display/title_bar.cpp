// The question boxes' own title bar, where Qt would draw their frames itself: Qt's frames on Wayland
// offer minimise and maximise to every window, a box that can do neither included.
#include "platform/display/native_window.h"
#include "platform/display/window_manager.h"

#include <QEvent>
#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace thump {
namespace {

constexpr char kTitleBarName[] = "thumpaloo-title-bar";
constexpr int kBorder = 2;

// Lies under every other child of the box and covers it whole: it paints the bar across the top and a
// thin edge around, and the box's own contents lie inside the margins it gives the box.
class TitleBar final : public QWidget {
 public:
  explicit TitleBar(QWidget* box) : QWidget(box), box_(box) {
    setObjectName(QLatin1String(kTitleBarName));
    setMouseTracking(true);
    box->installEventFilter(this);
    box->setContentsMargins(kBorder, BarHeight(), kBorder, kBorder);
    lower();
    setGeometry(box->rect());
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
        setGeometry(box_->rect());
        lower();
        break;
      case QEvent::WindowTitleChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        update();
        break;
      default:
        break;
    }
    return false;
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const bool active = box_->isActiveWindow();
    const QRect outer = rect();
    // The edge: light above and left, dark below and right, as the game's raised controls.
    painter.fillRect(outer, QColor(192, 192, 192));
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(QColor(64, 64, 64));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());

    const QRect bar = BarRect();
    QLinearGradient shade(bar.topLeft(), bar.topRight());
    shade.setColorAt(0, active ? QColor(0, 0, 128) : QColor(128, 128, 128));
    shade.setColorAt(1, active ? QColor(16, 132, 208) : QColor(192, 192, 192));
    painter.fillRect(bar, shade);

    QFont font = box_->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(active ? QColor(255, 255, 255) : QColor(212, 208, 200));
    const QRect text = bar.adjusted(6, 0, -(bar.height() + 6), 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(box_->windowTitle(), Qt::ElideRight, text.width()));

    // The close button: a raised grey square with a cross, sunken while held.
    const QRect button = CloseRect();
    const bool sunken = closing_ && overClose_;
    painter.fillRect(button, QColor(192, 192, 192));
    painter.setPen(sunken ? QColor(64, 64, 64) : QColor(255, 255, 255));
    painter.drawLine(button.topLeft(), button.topRight());
    painter.drawLine(button.topLeft(), button.bottomLeft());
    painter.setPen(sunken ? QColor(255, 255, 255) : QColor(64, 64, 64));
    painter.drawLine(button.bottomLeft(), button.bottomRight());
    painter.drawLine(button.topRight(), button.bottomRight());
    const int inset = std::max(3, button.width() / 4);
    const QRect cross = button.adjusted(inset, inset, -inset, -inset).translated(sunken ? 1 : 0, sunken ? 1 : 0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight() + QPoint(1, 1));
    painter.drawLine(cross.bottomLeft() + QPoint(0, 1), cross.topRight() + QPoint(1, 0));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (CloseRect().contains(at)) {
      closing_ = true;
      overClose_ = true;
      update(CloseRect());
    } else if (at.y() < BarHeight()) {
      // The compositor moves the window; a client cannot place itself on Wayland.
      if (QWindow* handle = box_->windowHandle()) handle->startSystemMove();
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    // Wayland gives no global pointer position, so the button follows the events' own.
    const bool over = CloseRect().contains(event->position().toPoint());
    if (closing_ && over != overClose_) update(CloseRect());
    overClose_ = over;
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !closing_) return;
    closing_ = false;
    update(CloseRect());
    // As a frame's close button: the box answers as its escape button does.
    if (CloseRect().contains(event->position().toPoint())) box_->close();
  }

 private:
  int BarHeight() const { return std::max(22, box_->fontMetrics().height() + 10) + kBorder; }
  QRect BarRect() const { return QRect(kBorder, kBorder, width() - 2 * kBorder, BarHeight() - kBorder - 2); }
  QRect CloseRect() const {
    const QRect bar = BarRect();
    const int side = bar.height() - 4;
    return QRect(bar.right() - 2 - side + 1, bar.top() + 2, side, side);
  }

  QWidget* box_;
  bool closing_ = false;
  bool overClose_ = false;
};

// Qt draws a window's frame itself on Wayland unless the frames are turned off, as the game does where the
// compositor draws them (Qt reads the variable as a number).
bool QtDrawsFrames() {
  return detail::OnWayland() && qEnvironmentVariableIntValue("QT_WAYLAND_DISABLE_WINDOWDECORATION") == 0;
}

}  // namespace

void UseOwnTitleBar(QWidget* box) {
  if (box == nullptr || !box->isWindow() || !QtDrawsFrames()) return;
  if (box->findChild<QWidget*>(QLatin1String(kTitleBarName), Qt::FindDirectChildrenOnly) != nullptr) return;
  box->setWindowFlag(Qt::FramelessWindowHint, true);
  new TitleBar(box);
}

}  // namespace thump
