// Message boxes: their texts, buttons, icon, title, keys and answers.
#include "platform/runtime/message_boxes.h"
#include "tests/platform/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace thump {
namespace {

using testing_support::ButtonTexts;
using testing_support::WhenBoxShown;

struct Seen {
  std::string text;
  std::string title;
  std::vector<std::string> buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::string defaultButton;
  std::string escapeButton;
  Qt::TextFormat format = Qt::AutoText;
  bool anyOpen = false;
  QWidget* parent = nullptr;
};

// Records the open box, then closes it with `key` (or clicks the button named `click`).
Seen ShowAndClose(QtMessageBoxes& boxes, const std::string& text, int style, const std::string& title,
                  int* answer, Qt::Key key, const std::string& click = "") {
  Seen seen;
  WhenBoxShown([&](QMessageBox* box) {
    seen.text = box->text().toStdString();
    seen.title = box->windowTitle().toStdString();
    seen.buttons = ButtonTexts(box);
    seen.icon = box->icon();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text().toStdString() : "";
    seen.escapeButton = box->escapeButton() ? box->escapeButton()->text().toStdString() : "";
    seen.format = box->textFormat();
    seen.anyOpen = QtMessageBoxes::AnyOpen();
    seen.parent = box->parentWidget();
    if (!click.empty()) {
      for (QAbstractButton* button : box->buttons()) {
        if (button->text().toStdString() == click) button->click();
      }
    } else {
      QTest::keyClick(box, key);
    }
  });
  *answer = boxes.ShowMessage(text, style, title);
  return seen;
}

// Style 36 asks with "예" and "아니요" and the question icon; Enter answers Yes (6).
TEST(MessageBoxes, YesNoQuestionAnswersYesOnEnter) {
  QtMessageBoxes boxes;
  int answer = 0;
  const Seen seen = ShowAndClose(boxes, "다시 하시겠습니까?", 36, "마침 대화상자", &answer, Qt::Key_Return);
  EXPECT_EQ(answer, kAnswerYes);
  EXPECT_EQ(seen.text, "다시 하시겠습니까?");
  EXPECT_EQ(seen.title, "마침 대화상자");
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"아니요", "예"}));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.defaultButton, "예");
  EXPECT_EQ(seen.escapeButton, "아니요");
  EXPECT_TRUE(seen.anyOpen);
  EXPECT_FALSE(QtMessageBoxes::AnyOpen());
}

// Esc, a click on "아니요" and the close box all answer No (7) to style 36.
TEST(MessageBoxes, YesNoQuestionAnswersNoOtherwise) {
  QtMessageBoxes boxes;
  int answer = 0;
  ShowAndClose(boxes, "?", 36, "t", &answer, Qt::Key_Escape);
  EXPECT_EQ(answer, kAnswerNo);
  ShowAndClose(boxes, "?", 36, "t", &answer, Qt::Key_unknown, "아니요");
  EXPECT_EQ(answer, kAnswerNo);
  ShowAndClose(boxes, "?", 36, "t", &answer, Qt::Key_unknown, "예");
  EXPECT_EQ(answer, kAnswerYes);
  WhenBoxShown([](QMessageBox* box) { box->close(); });
  EXPECT_EQ(boxes.ShowMessage("?", 36, "t"), kAnswerNo);
}

// Style 0 has "확인" alone and no icon; Enter and Esc both answer OK (1).
TEST(MessageBoxes, OkAloneHasNoIconAndAnswersOk) {
  QtMessageBoxes boxes;
  int answer = 0;
  const Seen seen = ShowAndClose(boxes, "이것도 못해?  좀 더 손을 놀려 보란 말야.!", 0, "한번더!", &answer, Qt::Key_Enter);
  EXPECT_EQ(answer, kAnswerOk);
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"확인"}));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.text, "이것도 못해?  좀 더 손을 놀려 보란 말야.!");  // the double space stays
  ShowAndClose(boxes, "x", 0, "y", &answer, Qt::Key_Escape);
  EXPECT_EQ(answer, kAnswerOk);
}

// The title is exactly the one given: the empty one stays empty, with or without a display name.
TEST(MessageBoxes, TitleIsExactlyTheOneGivenEvenEmpty) {
  QtMessageBoxes boxes;
  int answer = 0;
  const QString oldName = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName("Thumpaloo");
  const Seen empty = ShowAndClose(boxes, "2차를 넘겼군, 역시 키운 보람이 있어 푸하하.", 0, "", &answer, Qt::Key_Return);
  const Seen named = ShowAndClose(boxes, "x", 0, "게임의 천재", &answer, Qt::Key_Return);
  QGuiApplication::setApplicationDisplayName(oldName);
  EXPECT_EQ(empty.title, "");
  EXPECT_EQ(named.title, "게임의 천재");
}

// Texts are plain: markup-like text and leading spaces are shown as they are.
TEST(MessageBoxes, TextIsPlainNotMarkup) {
  QtMessageBoxes boxes;
  int answer = 0;
  const Seen seen = ShowAndClose(boxes, " 우 ~~~~  <b>꽤</b> & 한는 걸", 0, "<i>t</i>", &answer, Qt::Key_Return);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.text, " 우 ~~~~  <b>꽤</b> & 한는 걸");
  EXPECT_EQ(seen.title, "<i>t</i>");
}

// The box belongs to the window set as parent, and to none when that window is gone.
TEST(MessageBoxes, BoxIsParentedToTheGivenWindow) {
  QtMessageBoxes boxes;
  int answer = 0;
  auto window = std::make_unique<QWidget>();
  boxes.SetParent(window.get());
  EXPECT_EQ(ShowAndClose(boxes, "x", 0, "y", &answer, Qt::Key_Return).parent, window.get());
  window.reset();
  EXPECT_EQ(ShowAndClose(boxes, "x", 0, "y", &answer, Qt::Key_Return).parent, nullptr);
}

// A message box some window opens with QMessageBox directly also counts as open.
TEST(MessageBoxes, AnyOpenSeesBoxesOpenedDirectly) {
  bool seen = false;
  WhenBoxShown([&](QMessageBox* box) {
    seen = QtMessageBoxes::AnyOpen();
    box->accept();
  });
  QMessageBox box(QMessageBox::Question, "종료", "게임을 끝내시겠습니까?", QMessageBox::Yes | QMessageBox::No);
  box.exec();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(QtMessageBoxes::AnyOpen());
}

// The other button sets of the old styles answer with their own codes.
TEST(MessageBoxes, OtherStylesKeepTheirButtonsAndAnswers) {
  struct Case {
    int style;
    std::vector<std::string> buttons;
    Qt::Key key;
    int answer;
    QMessageBox::Icon icon;
  };
  const std::vector<Case> cases = {
      {1, {"취소", "확인"}, Qt::Key_Escape, 2, QMessageBox::NoIcon},
      {3 + 48, {"아니요", "예", "취소"}, Qt::Key_Escape, 2, QMessageBox::Warning},
      {4 + 16 + 256, {"아니요", "예"}, Qt::Key_Return, kAnswerNo, QMessageBox::Critical},
      {5 + 64, {"다시 시도", "취소"}, Qt::Key_Return, 4, QMessageBox::Information},
  };
  QtMessageBoxes boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    int answer = 0;
    Seen seen = ShowAndClose(boxes, "x", c.style, "y", &answer, c.key);
    std::vector<std::string> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen.buttons, expected);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace thump
