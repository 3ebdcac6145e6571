// The windows' controls sit, read and look as laid out, in fonts that have every glyph they show.
#include "tests/windows/window_fixture.h"

#include "assets/builtin_pictures.h"
#include "windows/controls.h"
#include "windows/version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRawFont>
#include <QRegularExpression>
#include <QToolTip>

#include <optional>
#include <utility>
#include <vector>

namespace thump::testing {
namespace {

constexpr const char* kGothic = "NanumGothic";
constexpr const char* kMyeongjo = "NanumMyeongjo";
constexpr const char* kSerif = "Liberation Serif";

struct ControlRow {
  bool onSplash;
  const char* name;
  QRect geometry;  // width -1: sized to its text
  const char* text;
  const char* tooltip;
  const char* family;
  int pixelSize;
  bool bold;
  bool italic;
  std::optional<QColor> color;
};

const ControlRow kControls[] = {
    {false, "Label4", {128, 24, 129, 41}, "Quellitrax", "", kSerif, 21, true, true, QColor(0, 0, 0)},
    {false, "Picture1(0)", {56, 80, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(1)", {152, 80, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(2)", {248, 80, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(3)", {56, 176, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(4)", {152, 176, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(5)", {248, 176, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(6)", {56, 272, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(7)", {152, 272, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "Picture1(8)", {248, 272, 84, 84}, nullptr, "", kGothic, 12, false, false, {}},
    {false, "cmdStart", {56, 384, 81, 33}, "시    작", "게임을 시작합니다.", kGothic, 12, true, false, {}},
    {false, "cmdStop", {152, 384, 81, 33}, "정    지", "게임을 잠시 중단합니다.", kGothic, 12, true, false, {}},
    {false, "cmdexit", {248, 384, 81, 33}, "종   료", "게임을 종료합니다.", kGothic, 12, true, false, {}},
    {false, "Picture3", {384, 0, 9, 505}, nullptr, "", nullptr, 0, false, false, {}},
    {false, "picMenu", {392, 0, 201, 489}, nullptr, "", nullptr, 0, false, false, {}},
    {false, "Picture2", {32, 16, 144, 144}, nullptr, "", nullptr, 0, false, false, {}},
    {false, "lblteam", {32, 176, -1, 0}, "Thumpaloo ", "", kSerif, 19, true, true, QColor(0, 0, 255)},
    {false, "Label3", {112, 208, -1, 0}, "ver " THUMPALOO_VERSION_SHOWN, "", kSerif, 16, false, true, QColor(0, 0, 192)},
    {false, "Label1", {56, 304, -1, 0}, "L E V E L", "", kSerif, 16, true, true, QColor(128, 128, 255)},
    {false, "Label5", {64, 328, 65, 33}, "1", "", kGothic, 27, true, false, QColor(0, 0, 255)},
    {false, "Label2", {56, 384, -1, 0}, "S C O R E", "", kSerif, 16, true, true, QColor(128, 128, 255)},
    {false, "Label6", {40, 416, 121, 33}, "0", "", kGothic, 27, true, false, QColor(0, 0, 255)},
    {true, "Picture1", {8, 56, 145, 145}, nullptr, "", nullptr, 0, false, false, {}},
    {true, "Label1", {200, 32, -1, 0}, "Thumpaloo", "", kSerif, 37, true, true, QColor(0, 128, 128)},
    {true, "Label2", {376, 88, -1, 0}, "Ver " THUMPALOO_VERSION_SHOWN, "", kGothic, 16, true, true, {}},
    {true, "Label5", {256, 136, 219, 32}, "두더지 공작소", "", kMyeongjo, 16, true, true, QColor(128, 0, 128)},
    {true, "Label4", {304, 192, 169, 41}, " Quellitrax", "", kSerif, 21, true, false, QColor(255, 0, 0)},
    {true, "Label3", {240, 248, -1, 0}, "Built with Qt 6, PipeWire, PulseAudio, ALSA", "", kSerif, 13, true, true, {}},
};

QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

// Both the font as resolved with its fallbacks and the one font file it picks first hold each glyph.
bool HasEveryGlyph(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  const QRawFont primary = QRawFont::fromFont(font);
  for (const uint ch : text.toUcs4()) {
    if (ch == ' ') continue;
    if (!metrics.inFontUcs4(ch) || !primary.supportsCharacter(ch)) return false;
  }
  return true;
}

bool IsKorean(const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() >= 0xAC00 && ch.unicode() <= 0xD7A3) return true;
  }
  return false;
}

using LayoutTest = GameWindowTest;

// Each control of both windows sits at its twips position / 15, with its text, tooltip, font and colour.
TEST_F(LayoutTest, EveryControlHasItsPlaceTextTooltipFontAndColour) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(std::string(row.onSplash ? "frmSplash." : "frmGame.") + row.name);
    QWidget* root = row.onSplash ? splash->client() : game->surface();
    auto* w = root->findChild<QWidget*>(QString::fromUtf8(row.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), row.geometry.topLeft());
    if (row.geometry.width() < 0) {
      EXPECT_EQ(w->size(), w->sizeHint()) << "sized to its text";
    } else {
      EXPECT_EQ(w->size(), row.geometry.size());
    }
    if (row.text) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(row.text));
    }
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(row.tooltip));
    if (row.family) {
      const QFontInfo info(w->font());
      EXPECT_EQ(info.family(), QString::fromUtf8(row.family));
      EXPECT_EQ(w->font().pixelSize(), row.pixelSize);
      EXPECT_EQ(info.bold(), row.bold);
      EXPECT_EQ(info.italic(), row.italic);
    }
    if (row.color) {
      EXPECT_EQ(w->palette().color(QPalette::WindowText), *row.color);
    }
  }
}

// Both windows show the build's version as major.minor, never with the patch number.
TEST(VersionTest, ShownVersionIsMajorDotMinor) {
  const QRegularExpression majorDotMinor(QStringLiteral("^[0-9]+\\.[0-9]+$"));
  EXPECT_TRUE(majorDotMinor.match(QStringLiteral(THUMPALOO_VERSION_SHOWN)).hasMatch()) << THUMPALOO_VERSION_SHOWN;
}

// No Korean text may render as boxes: each resolves to a font that holds all its glyphs.
TEST_F(LayoutTest, EveryKoreanTextResolvesToAFontWithItsGlyphs) {
  int checked = 0;
  for (QWidget* root : {static_cast<QWidget*>(game.get()), static_cast<QWidget*>(splash.get())}) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      const QString text = TextOf(w);
      if (IsKorean(text)) {
        EXPECT_TRUE(HasEveryGlyph(w->font(), text)) << text.toStdString();
        ++checked;
      }
      if (IsKorean(w->toolTip())) {
        EXPECT_TRUE(HasEveryGlyph(QToolTip::font(), w->toolTip())) << w->toolTip().toStdString();
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 7);  // three captions, three tooltips, the splash's maker line
}

// The menu bar, the menus and every Latin text are drawn in a proportional face: where fontconfig has no
// sans-serif face of its own to offer, "Sans Serif" falls to Liberation Mono.
TEST_F(LayoutTest, EveryLatinTextIsInAProportionalFace) {
  std::vector<std::pair<QString, QFont>> texts{{"the menu bar", game->menuBar()->font()},
                                               {"a message box", QApplication::font("QMessageBox")}};
  for (QMenu* menu : game->findChildren<QMenu*>()) {
    if (!menu->title().isEmpty()) texts.emplace_back(menu->title(), menu->font());
  }
  for (QWidget* root : {static_cast<QWidget*>(game.get()), static_cast<QWidget*>(splash.get())}) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!TextOf(w).isEmpty() && !IsKorean(TextOf(w))) texts.emplace_back(TextOf(w), w->font());
    }
  }
  ASSERT_GT(texts.size(), 6u);
  for (const auto& [text, font] : texts) {
    const QFontInfo face(font);
    EXPECT_FALSE(face.fixedPitch()) << text.toStdString() << " is drawn in " << face.family().toStdString();
  }
}

// The game's client is 592 x 487 below the menu bar, and the window cannot be resized or maximised.
TEST_F(LayoutTest, GameWindowIsAFixedCaptionedWindowWithCloseBoxOnly) {
  EXPECT_EQ(game->windowTitle(), QStringLiteral("Thumpaloo"));
  EXPECT_EQ(game->surface()->size(), QSize(592, 487));
  EXPECT_EQ(game->surface()->y(), game->menuBar()->height());
  EXPECT_EQ(game->minimumSize(), game->maximumSize());
  EXPECT_EQ(game->size(), game->minimumSize());
  const Qt::WindowFlags flags = game->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(game->windowIcon().isNull());
  EXPECT_EQ(game->surface()->palette().color(QPalette::Window), QColor(192, 255, 192));
  EXPECT_EQ(game->surface()->palette().color(QPalette::WindowText), QColor(255, 128, 0));
  EXPECT_EQ(Control("Picture3")->palette().color(QPalette::Window), QColor(224, 224, 224));
  EXPECT_EQ(Control("picMenu")->palette().color(QPalette::Window), QColor(255, 255, 255));
  EXPECT_EQ(game->surface()->mapToGlobal(QPoint(0, 0)), QPoint(212, 152));
}

// The splash's client is 492 x 283, placed at 261, 215, with no title bar and no task-bar entry.
TEST_F(LayoutTest, SplashIsAFixedUntitledSplashWindow) {
  EXPECT_EQ(splash->client()->size(), QSize(492, 283));
  EXPECT_EQ(splash->minimumSize(), splash->maximumSize());
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash->windowType(), Qt::SplashScreen);
  EXPECT_TRUE(splash->windowTitle().isEmpty());
  EXPECT_EQ(splash->client()->palette().color(QPalette::Window), QColor(224, 224, 224));
  splash->show();
  EXPECT_EQ(splash->client()->mapToGlobal(QPoint(0, 0)), QPoint(261, 215));
}

// The menu bar reads File, Option > Level, Help, with Ctrl+X on File > Exit.
TEST_F(LayoutTest, MenusCarryTheirCaptionsAndShortcut) {
  QStringList top;
  for (QAction* a : game->menuBar()->actions()) top << a->text();
  EXPECT_EQ(top, (QStringList{"File", "Option", "Help"}));
  struct Item {
    const char* name;
    const char* text;
  };
  for (const Item& item : {Item{"mnunewgame", "New Game"}, Item{"mnuexit", "Exit"}, Item{"mnulevel1", "level 1"},
                           Item{"mnulevel2", "level 2"}, Item{"mnulevel3", "level 3"}, Item{"mnulevel4", "level 4"},
                           Item{"mnuabout", "About"}}) {
    auto* action = game->findChild<QAction*>(item.name);
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
  }
  EXPECT_EQ(Control<QAction>("mnuexit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
  auto* file = Control<QMenu>("mnufile");
  ASSERT_EQ(file->actions().size(), 3);
  EXPECT_TRUE(file->actions()[1]->isSeparator());
  EXPECT_EQ(Control<QMenu>("mnulevel")->actions().size(), 4);
}

// Right after load the holes show the empty hole, the panel the mascot, the displays 1 and 0.
TEST_F(LayoutTest, StartsWithBuiltInPicturesAndLoadedDisplays) {
  const QImage hole = assets::EmptyHole();
  for (int i = 0; i < kHoleCount; ++i) {
    EXPECT_EQ(game->Picture1(i)->image(), hole) << i;
    EXPECT_TRUE(game->Picture1(i)->isEnabled()) << i;
  }
  EXPECT_EQ(game->Picture2()->image(), assets::Mascot());
  EXPECT_EQ(Control<QLabel>("Label5")->text(), QStringLiteral("1"));
  EXPECT_EQ(Control<QLabel>("Label6")->text(), QStringLiteral("0"));
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_EQ(s.timer.Interval(), 200);
}

// A picture of another size resizes its box around it and keeps the top-left corner.
TEST_F(LayoutTest, PictureBoxesSizeToTheirPicture) {
  game->SetHolePicture(4, std::make_shared<fakes::FakePicture>("big", 100, 60));
  EXPECT_EQ(game->Picture1(4)->geometry(), QRect(152, 176, 104, 64));
  game->SetPanelPicture(std::make_shared<fakes::FakePicture>("main.bmp", 140, 140));
  EXPECT_EQ(game->Picture2()->geometry(), QRect(32, 16, 144, 144));
}

// With QT_SCALE_FACTOR=2 the window scales as a whole: every picture pixel doubled, none smoothed.
TEST_F(LayoutTest, ScalesAsAWholeWithCrispPictures) {
  const qreal ratio = game->devicePixelRatioF();
  const QImage shot = game->surface()->grab().toImage();
  EXPECT_EQ(shot.size(), (QSizeF(592, 487) * ratio).toSize());
  const QImage painting = assets::Background();
  const int r = qRound(ratio);
  for (const QPoint p : {QPoint(3, 3), QPoint(40, 300), QPoint(370, 470)}) {
    for (const QPoint d : {QPoint(0, 0), QPoint(r - 1, r - 1)}) {
      EXPECT_EQ(QColor(shot.pixel(p * r + d)), QColor(painting.pixel(p))) << p.x() << "," << p.y();
    }
  }
  const QImage hole = game->Picture1(0)->grab().toImage();
  const QImage empty = assets::EmptyHole();
  EXPECT_EQ(QColor(hole.pixel(QPoint(42, 42) * r + QPoint(r - 1, 0))), QColor(empty.pixel(40, 40)));
  // Nothing clipped: each text fits inside its control and each control inside its window.
  for (QLabel* label : game->findChildren<QLabel*>() + splash->findChildren<QLabel*>()) {
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width()) << label->objectName().toStdString();
    EXPECT_TRUE(label->window()->rect().contains(label->mapTo(label->window(), label->rect().bottomRight())) ||
                label->parentWidget()->objectName() == "picMenu")
        << label->objectName().toStdString();
  }
}

// An open hole looks exactly like a closed one, so the look never gives away the next hole.
TEST_F(LayoutTest, EnabledAndDisabledHolesLookAlike) {
  game->SetHoleEnabled(0, true);
  game->SetHoleEnabled(1, false);
  EXPECT_EQ(game->Picture1(0)->grab().toImage(), game->Picture1(1)->grab().toImage());
}

// A dark desktop theme changes nothing: the windows bring their own colours.
TEST_F(LayoutTest, DarkDesktopPaletteLeavesTheColoursAlone) {
  const QImage before = splash->grab().toImage();
  const QImage gameBefore = game->surface()->grab().toImage();
  const QPalette desktop = QApplication::palette();
  QPalette dark(QColor(40, 40, 40), QColor(30, 30, 30));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  QCoreApplication::processEvents();
  const QImage after = splash->grab().toImage();
  const QImage gameAfter = game->surface()->grab().toImage();
  QApplication::setPalette(desktop);
  QCoreApplication::processEvents();
  EXPECT_EQ(before, after);
  EXPECT_EQ(gameBefore, gameAfter);
}

// The buttons' face shows RGB(255,224,192) whatever the desktop's style.
TEST_F(LayoutTest, ButtonsShowTheirFaceColour) {
  for (const char* name : {"cmdStart", "cmdStop", "cmdexit"}) {
    QWidget* button = Control(name);
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(6, shot.height() / 2)), QColor(255, 224, 192)) << name;
  }
}

// The painting shows at the client's top-left, unscaled, through the transparent title.
TEST_F(LayoutTest, BackgroundPaintingIsDrawnUnscaledAtTopLeft) {
  const QImage shot = game->surface()->grab().toImage();
  const QImage painting = assets::Background();
  for (const QPoint p : {QPoint(3, 3), QPoint(40, 300), QPoint(370, 470), QPoint(250, 60)}) {
    EXPECT_EQ(QColor(shot.pixel(p)), QColor(painting.pixel(p))) << p.x() << "," << p.y();
  }
}

}  // namespace
}  // namespace thump::testing
