// Message boxes with Korean buttons, and the count of open ones that holds the ticks.
#include "platform/runtime/message_boxes.h"
#include "platform/display/window_manager.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstddef>

namespace thump {
namespace {

constexpr int kAnswerCancel = 2;
constexpr int kAnswerAbort = 3;
constexpr int kAnswerRetry = 4;
constexpr int kAnswerIgnore = 5;

// The role steers where Qt places the button, so the order on screen may differ from the table's;
// answers are matched by table index, not by position.
struct ButtonDef {
  const char* text;
  int answer;
  QMessageBox::ButtonRole role;
};

// Only the first `count` slots are used; the rest hold null text, so loops stop at `count`, and
// `escapeIndex` must stay below it.
struct ButtonSet {
  int count;
  std::array<ButtonDef, 3> buttons;
  int escapeIndex;  // the button Esc and the close box answer
};

// Indexed by the low three bits of the style.
const std::array<ButtonSet, 6> kButtonSets{{
    {1, {{{"확인", kAnswerOk, QMessageBox::AcceptRole}}}, 0},
    {2, {{{"확인", kAnswerOk, QMessageBox::AcceptRole}, {"취소", kAnswerCancel, QMessageBox::RejectRole}}}, 1},
    {3,
     {{{"중단", kAnswerAbort, QMessageBox::RejectRole},
       {"다시 시도", kAnswerRetry, QMessageBox::AcceptRole},
       {"무시", kAnswerIgnore, QMessageBox::AcceptRole}}},
     0},
    {3,
     {{{"예", kAnswerYes, QMessageBox::YesRole},
       {"아니요", kAnswerNo, QMessageBox::NoRole},
       {"취소", kAnswerCancel, QMessageBox::RejectRole}}},
     2},
    {2, {{{"예", kAnswerYes, QMessageBox::YesRole}, {"아니요", kAnswerNo, QMessageBox::NoRole}}}, 1},
    {2, {{{"다시 시도", kAnswerRetry, QMessageBox::AcceptRole}, {"취소", kAnswerCancel, QMessageBox::RejectRole}}}, 1},
}};

// Bits 4 to 6 pick the icon: 48 >> 4 is 3, a warning. 0 and 5 to 7 show none.
QMessageBox::Icon IconOf(int style) {
  switch ((style >> 4) & 7) {
    case 1: return QMessageBox::Critical;
    case 2: return QMessageBox::Question;
    case 3: return QMessageBox::Warning;
    case 4: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// A count rather than a flag, since a box can open while another's exec() is still running.
int gOpenBoxes = 0;  // UI thread only

}  // namespace

namespace detail {

OpenBoxScope::OpenBoxScope() { ++gOpenBoxes; }
OpenBoxScope::~OpenBoxScope() { --gOpenBoxes; }

}  // namespace detail

// The parent is not owned; the QPointer turns null if that window is destroyed, and later boxes
// then open without a parent.
void QtMessageBoxes::SetParent(QWidget* parent) { parent_ = parent; }

bool QtMessageBoxes::AnyOpen() {
  if (gOpenBoxes > 0) return true;
  // A box some window opened with QMessageBox directly counts as well.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
}

int QtMessageBoxes::ShowMessage(const std::string& text, int style, const std::string& title) {
  // Style 292 (256 + 32 + 4) gives Yes/No, a question icon and No as default. The remainder keeps
  // 6 and 7 inside the table, as sets 0 and 1.
  const ButtonSet& set = kButtonSets[static_cast<std::size_t>(style & 7) % kButtonSets.size()];
  // Declared before the box, so the count drops only after the box is destroyed, also when
  // something throws.
  detail::OpenBoxScope open;
  QMessageBox box(parent_.data());
  box.setIcon(IconOf(style));
  box.setTextFormat(Qt::PlainText);  // the texts are shown character for character, never as markup
  box.setText(QString::fromStdString(text));
  std::array<QPushButton*, 3> buttons{};
  for (int i = 0; i < set.count; ++i) {
    const ButtonDef& button = set.buttons[static_cast<std::size_t>(i)];
    buttons[static_cast<std::size_t>(i)] = box.addButton(QString::fromUtf8(button.text), button.role);
  }
  // Clamped to the last button: 512 with a lone OK asks for index 2 and gets 0.
  const int defaultIndex = std::min((style >> 8) & 3, set.count - 1);
  box.setDefaultButton(buttons[static_cast<std::size_t>(defaultIndex)]);
  box.setEscapeButton(buttons[static_cast<std::size_t>(set.escapeIndex)]);
  SetExactWindowTitle(&box, QString::fromStdString(title));
  UseOwnTitleBar(&box);
  box.exec();
  // exec() returns an opaque value for custom buttons, so the clicked pointer is compared instead.
  for (int i = 0; i < set.count; ++i) {
    if (box.clickedButton() == buttons[static_cast<std::size_t>(i)]) {
      return set.buttons[static_cast<std::size_t>(i)].answer;
    }
  }
  // Reached when no button of the set was clicked; it counts as Esc.
  return set.buttons[static_cast<std::size_t>(set.escapeIndex)].answer;
}

}  // namespace thump
