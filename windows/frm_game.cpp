/*
 * Builds the game window by hand from fixed layout positions and links Qt's events to the handlers
 * and the game rules. The constructor makes the client surface first, then its children and the
 * menus, and only then lets the rules load. Presses, button clicks, menu items, keys and close
 * requests enter through Handle, which runs them inside the current guard. Rule events go on to
 * rules_, which answers through the GameView methods, while the remaining handlers use the
 * platform's timer, sound, message and ending services directly. Quitting from the window passes
 * through a yes/no question, except when the session is ending.
 */
#include "windows/frm_game.h"

#include "assets/asset_names.h"
#include "assets/builtin_pictures.h"
#include "platform/runtime/guarded.h"
#include "platform/display/window_manager.h"
#include "windows/controls.h"
#include "windows/frm_splash.h"
#include "windows/session.h"
#include "windows/version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

namespace thump {
namespace {

// Asked by the exit button, the Exit item and Esc; kCloseText is asked only from Form_QueryUnload.
constexpr const char* kQuitText = "마치시겠습니까?";
constexpr const char* kCloseText = "마치겠습니까?";
constexpr const char* kQuitTitle = "마침";
// The character code found in a key event's text, not the Qt::Key_Escape key number, because
// eventFilter passes characters on.
constexpr int kEscape = 27;

// A raised face in the buttons' own colour, whatever the desktop's style; sunk while pressed.
QString ButtonSheet() {
  // Border colours run top, right, bottom, left: white at top and left with grey at right and
  // bottom looks raised, and the pressed rule swaps them. The padding moves the caption along with
  // the sunken face. The one placeholder takes the face colour as a #rrggbb name.
  return QStringLiteral(
             "QPushButton { background-color: %1; color: black;"
             " border-style: solid; border-width: 2px;"
             " border-color: rgb(255,255,255) rgb(96,96,96) rgb(96,96,96) rgb(255,255,255); }"
             "QPushButton:focus { border-color: rgb(255,255,255) rgb(0,0,0) rgb(0,0,0) rgb(255,255,255); }"
             "QPushButton:pressed { border-color: rgb(96,96,96) rgb(255,255,255) rgb(255,255,255) rgb(96,96,96);"
             " padding-left: 2px; padding-top: 2px; }")
      .arg(Colour(layout::kButtonColour).name());
}

// One bit per button, so right is 2 and middle is 4. Zero stands for the remaining buttons, and
// OnHolePress drops those before the rules see them.
int ButtonCode(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::RightButton:
      return 2;
    case Qt::MiddleButton:
      return 4;
    default:
      return 0;
  }
}

// The modifiers add up as bits: Shift with Ctrl gives 1 | 2 = 3, and all three give 7.
int ShiftCode(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
         (modifiers & Qt::AltModifier ? 4 : 0);
}

// What the displays are called to a screen reader.
constexpr const char* kLevelSpoken = "레벨";
constexpr const char* kScoreSpoken = "점수";

// Screen readers read a label by its name, so the name carries the value too ("점수 70"). A display
// told the value it already shows does nothing: the level is refreshed on every tick, and every
// change event would reach the screen reader.
void ShowValue(QLabel* display, const char* spoken, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (value == display->text()) return;
  display->setText(value);
  display->setAccessibleName(QString::fromUtf8(spoken) + QLatin1Char(' ') + value);
}

}  // namespace

// rules_ receives this window as its view before the widget pointers are set, so the GameView
// methods may be called only once the Build methods have run.
frmGame::frmGame(Platform& platform, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint),
      p_(platform),
      rules_(platform, *this),
      guard_(&RunGuarded) {
  setObjectName(QStringLiteral("frmGame"));
  setWindowIcon(assets::WindowIcon());

  // Handle reads guard_ when the click happens, not when the callback is made, so a guard set
  // later through SetGuard also covers the callbacks connected here and in the Build methods.
  surface_ = new WindowSurface(this, [this] { Handle([this] { Form_Click(); }); }, assets::Background());
  surface_->setObjectName(QStringLiteral("frmGameClient"));
  surface_->setFixedSize(Px(layout::kGameClient).size());
  surface_->setFont(WindowFont(FontFace::Gulim, 12));
  surface_->setPalette(ClassicPalette(Colour(layout::kFieldColour), Colour(layout::kFieldTextColour)));
  setCentralWidget(surface_);

  BuildField();
  BuildButtons();
  BuildPanel();
  BuildMenus();

  // The window cannot be resized by the player: its size follows the fixed surface plus the menu
  // bar. adjustSize must come before width() and height() are read for the placement below.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  // Placed by its client area, below the menu bar; a compositor that places windows itself ignores this.
  const int menuHeight = menuBar()->sizeHint().height();
  // The menu bar's height is taken off the top so that the surface, not the menu, lands on the
  // layout position. With a layout top of 100 px and a menu bar of 22 px, the window's contents
  // start at 78.
  setGeometry(Px(layout::kGameClient.left), Px(layout::kGameClient.top) - menuHeight, width(), height());
  SetExactWindowTitle(this, QStringLiteral("Thumpaloo"));

  // Tooltips are Korean; give them a font that has Hangul, whatever the desktop's default.
  QApplication::setFont(WindowFont(FontFace::Gulim, 9), "QTipLabel");

  WatchSession();
  // Installed on the application because key presses go to the focused control, not to the window;
  // eventFilter then picks out those that belong here.
  qApp->installEventFilter(this);

  // Comes last because the rules may write pictures and displays while loading, and those methods
  // dereference widgets made by the Build methods.
  rules_.Form_Load();
}

frmGame::~frmGame() {
  // Keeps events from reaching the filter while the window is being torn down. qApp is null if the
  // application object went first.
  if (qApp) qApp->removeEventFilter(this);
}

void frmGame::BuildField() {
  // A label's own default colour, black, not the window's text colour.
  auto* title = MakeLabel(surface_, {"Label4", "Quellitrax", layout::kTitle,
                                     WindowFont(FontFace::TimesNewRoman, 15.75, FontStyle::BoldItalic), Qt::black});
  // Without this a press on the title would pass through to the surface and count as a Form_Click.
  SwallowPresses(title);

  const QImage emptyHole = assets::EmptyHole();
  for (int i = 0; i < kHoleCount; ++i) {
    auto* hole = new PictureBox(surface_, Border::Standard, Sizing::ToPicture);
    hole->setObjectName(QStringLiteral("Picture1(%1)").arg(i));
    hole->setFont(WindowFont(FontFace::Gulim, 9));
    hole->setGeometry(Px(layout::Hole(i)));
    // Must follow setGeometry: the box fits itself to the picture, so only the position of the
    // layout box lasts. A 60 by 50 picture with the 2 px border makes a 64 by 54 box.
    hole->SetImage(emptyHole);
    // Spoken numbers start at 1, while the object name and the index given to the rules start at
    // 0.
    hole->setAccessibleName(QStringLiteral("구멍 %1").arg(i + 1));
    // Runs only while the hole is enabled. A press on a disabled hole goes on to the surface
    // instead, where a left press becomes Form_Click; this is why holes do not swallow presses.
    hole->onPress = [this, i](QMouseEvent* event) { OnHolePress(i, event); };
    holes_[static_cast<std::size_t>(i)] = hole;
  }
}

void frmGame::BuildButtons() {
  struct ButtonRow {
    const char* name;
    const char* caption;
    // The caption without its padding spaces, so that it is read as one word.
    const char* accessible;
    const char* tooltip;
    void (frmGame::*handler)();
  };
  static constexpr std::array<ButtonRow, 3> kButtons{{
      {"cmdStart", "시    작", "시작", "게임을 시작합니다.", &frmGame::cmdStart_Click},
      {"cmdStop", "정    지", "정지", "게임을 잠시 중단합니다.", &frmGame::cmdStop_Click},
      {"cmdexit", "종   료", "종료", "게임을 종료합니다.", &frmGame::cmdexit_Click},
  }};
  for (std::size_t column = 0; column < kButtons.size(); ++column) {
    const ButtonRow& row = kButtons[column];
    auto* button = new QPushButton(QString::fromUtf8(row.caption), surface_);
    button->setObjectName(QString::fromUtf8(row.name));
    button->setStyleSheet(ButtonSheet());
    button->setFont(WindowFont(FontFace::Gulim, 9, FontStyle::Bold));
    button->setToolTip(QString::fromUtf8(row.tooltip));
    button->setAccessibleName(QString::fromUtf8(row.accessible));
    button->setAccessibleDescription(QString::fromUtf8(row.tooltip));
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    button->setGeometry(Px(layout::Button(static_cast<int>(column))));
    const auto handler = row.handler;
    connect(button, &QPushButton::clicked, this, [this, handler] { Handle([this, handler] { (this->*handler)(); }); });
  }
}

void frmGame::BuildPanel() {
  // A bordered box of one colour on the field, which keeps the presses on it from the form.
  const auto filledBox = [this](const QString& name, const layout::Box& box, layout::Rgb colour) {
    auto* filled = new PictureBox(surface_, Border::Standard, Sizing::Fixed);
    filled->setObjectName(name);
    filled->setGeometry(Px(box));
    QPalette palette = filled->palette();
    palette.setColor(QPalette::Window, Colour(colour));
    filled->setPalette(palette);
    // PictureBox paints its window colour only when this is set; without it the palette above
    // would have no visible effect.
    filled->setAutoFillBackground(true);
    // Also covers the children: the labels and picture in picMenu let a press through to the
    // panel, and it stops there.
    SwallowPresses(filled);
    return filled;
  };
  filledBox(QStringLiteral("Picture3"), layout::kDivider, layout::kDividerColour);
  auto* panel = filledBox(QStringLiteral("picMenu"), layout::kPanel, layout::kPanelColour);

  panelPicture_ = new PictureBox(panel, Border::Standard, Sizing::ToPicture);
  panelPicture_->setObjectName(QStringLiteral("Picture2"));
  panelPicture_->setGeometry(Px(layout::kPanelPicture));
  panelPicture_->SetImage(assets::Mascot());
  panelPicture_->setAccessibleName(QStringLiteral("두더지 그림"));

  MakeLabel(panel, {"lblteam", "Thumpaloo ", layout::kTeam,
                    WindowFont(FontFace::TimesNewRoman, 14.25, FontStyle::BoldItalic), QColor(0, 0, 255)});
  MakeLabel(panel, {"Label3", "ver " THUMPALOO_VERSION_SHOWN, layout::kVersion,
                    WindowFont(FontFace::TimesNewRoman, 12, FontStyle::Italic), QColor(0, 0, 192)});
  const QFont heading = WindowFont(FontFace::TimesNewRoman, 12, FontStyle::BoldItalic);
  MakeLabel(panel, {"Label1", "L E V E L", layout::kLevelHeading, heading, QColor(128, 128, 255)});
  MakeLabel(panel, {"Label2", "S C O R E", layout::kScoreHeading, heading, QColor(128, 128, 255)});

  const QFont digits = WindowFont(FontFace::Gulim, 20.25, FontStyle::Bold);
  levelDisplay_ = MakeLabel(panel, {"Label5", "", layout::kLevelDisplay, digits, QColor(0, 0, 255)});
  scoreDisplay_ = MakeLabel(panel, {"Label6", "", layout::kScoreDisplay, digits, QColor(0, 0, 255)});
  // Named from the start: an empty display still says what it is, and a label with a name of its
  // own raises no second name event when its text changes.
  levelDisplay_->setAccessibleName(QString::fromUtf8(kLevelSpoken));
  scoreDisplay_->setAccessibleName(QString::fromUtf8(kScoreSpoken));
  // MakeLabel aligns text to the top left, so the centring has to be applied after it.
  for (QLabel* display : {levelDisplay_, scoreDisplay_}) {
    display->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    display->setAlignment(Qt::AlignCenter);
  }
}

void frmGame::BuildMenus() {
  QMenuBar* bar = menuBar();
  // In the window even under a global menu, so the layout below it stays as drawn.
  bar->setNativeMenuBar(false);

  // Every menu command is connected here, so each one passes through Handle. addItem binds a
  // method of the window and addRule a method of rules_.
  auto addAction = [this](QMenu* menu, const char* name, const char* text, std::function<void()> run) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] { Handle(run); });
    return action;
  };
  auto addItem = [this, addAction](QMenu* menu, const char* name, const char* text, void (frmGame::*handler)()) {
    return addAction(menu, name, text, [this, handler] { (this->*handler)(); });
  };
  auto addRule = [this, addAction](QMenu* menu, const char* name, const char* text, void (GameRules::*handler)()) {
    return addAction(menu, name, text, [this, handler] { (rules_.*handler)(); });
  };

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("mnufile"));
  addRule(file, "mnunewgame", "New Game", &GameRules::mnunewgame_Click);
  file->addSeparator()->setObjectName(QStringLiteral("mnuseparator"));
  QAction* exit = addItem(file, "mnuexit", "Exit", &frmGame::mnuexit_Click);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  // Ctrl+X works only while this window is active, so it does nothing from the splash.
  exit->setShortcutContext(Qt::WindowShortcut);

  QMenu* option = bar->addMenu(QStringLiteral("Option"));
  option->setObjectName(QStringLiteral("mnuopt"));
  QMenu* level = option->addMenu(QStringLiteral("Level"));
  level->setObjectName(QStringLiteral("mnulevel"));
  addRule(level, "mnulevel1", "level 1", &GameRules::mnulevel1_Click);
  addRule(level, "mnulevel2", "level 2", &GameRules::mnulevel2_Click);
  addRule(level, "mnulevel3", "level 3", &GameRules::mnulevel3_Click);
  addRule(level, "mnulevel4", "level 4", &GameRules::mnulevel4_Click);

  QMenu* help = bar->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("mnuhelp"));
  addItem(help, "mnuabout", "About", &frmGame::mnuabout_Click);
}

// The position is relative to the hole's own top left corner, border included. All values are
// copied out of the event before the handler runs. A press with an unmapped button ends here, as
// PictureBox has it accepted and the surface never sees it.
void frmGame::OnHolePress(int index, QMouseEvent* event) {
  const int button = ButtonCode(event->button());
  if (button == 0) return;
  const int shift = ShiftCode(event->modifiers());
  // Positions go in twips, the unit of the window's layout.
  const float x = static_cast<float>(event->position().x() * layout::kTwipsPerPixel);
  const float y = static_cast<float>(event->position().y() * layout::kTwipsPerPixel);
  Handle([=, this] { rules_.Picture1_MouseDown(index, button, shift, x, y); });
}

// GameView

void frmGame::SetHolePicture(int hole, PicturePtr picture) { Picture1(hole)->SetPicture(std::move(picture)); }

// Disabling a hole also redirects its presses to the surface. An index outside 0 to kHoleCount - 1
// throws std::out_of_range from Picture1, negative ones included.
void frmGame::SetHoleEnabled(int hole, bool enabled) { Picture1(hole)->setEnabled(enabled); }

void frmGame::SetPanelPicture(PicturePtr picture) { panelPicture_->SetPicture(std::move(picture)); }

void frmGame::SetLevelDisplay(const std::string& text) { ShowValue(levelDisplay_, kLevelSpoken, text); }

void frmGame::SetScoreDisplay(const std::string& text) { ShowValue(scoreDisplay_, kScoreSpoken, text); }

// Handlers

void frmGame::PlayWave(assets::Asset role) { p_.sound.PlaySoundAsync(assets::AssetPath(p_.dir.AppDir(), role)); }

bool frmGame::AskQuit(const char* text) {
  // Any answer other than kAnswerYes counts as a refusal.
  return p_.messages.ShowMessage(text, kStyleYesNoQuestion, kQuitTitle) == kAnswerYes;
}

// Does not pass through Handle, so an exception from the rules reaches whoever fires the tick.
void frmGame::tmrAni_Timer() { rules_.tmrAni_Timer(); }

// Resets nothing itself, so pressing it after cmdStop_Click carries on with the same level and
// score; a new game is a separate command of the rules.
void frmGame::cmdStart_Click() {
  PlayWave(assets::Asset::ButtonShot);
  p_.tmrAni.Start();
}

void frmGame::cmdStop_Click() {
  p_.tmrAni.Stop();
  PlayWave(assets::Asset::ButtonShot);
}

// The timer stops before the question, so no tick changes the game while it is open. After a
// refusal it stays stopped until it is started again.
void frmGame::cmdexit_Click() {
  p_.tmrAni.Stop();
  PlayWave(assets::Asset::ButtonShot);
  if (AskQuit(kQuitText)) p_.ending.EndProgram();
}

void frmGame::Form_Click() { PlayWave(assets::Asset::MissShot); }

void frmGame::mnuexit_Click() {
  if (AskQuit(kQuitText)) p_.ending.EndProgram();
}

// The game stays paused after the splash is dismissed, since nothing here restarts the timer.
// Before SetSplash is called, this only stops the timer.
void frmGame::mnuabout_Click() {
  p_.tmrAni.Stop();
  if (splash_) splash_->ShowModeless();
}

void frmGame::Form_KeyPress(int keyAscii) {
  if (keyAscii == kEscape) mnuexit_Click();
}

// For modes other than 0 and 1 cancel keeps the caller's value and no question is asked. Otherwise
// a refusal sets cancel, which keeps the window open. If EndProgram leaves by an exception, as the
// fake end does in the window tests, the last line is skipped and cancel stays false.
void frmGame::Form_QueryUnload(bool& cancel, int unloadMode) {
  if (unloadMode != 0 && unloadMode != 1) return;
  if (AskQuit(kCloseText)) p_.ending.EndProgram();
  cancel = true;
}

bool frmGame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys for dialogs, open menus and the splash belong to other windows, and the menu bar handles
  // its own keys.
  if (!widget || widget->window() != this || qobject_cast<QMenuBar*>(widget)) return false;
  // Key preview: the window sees each key once, where it first arrives, before its controls.
  if (widget != (focusWidget() ? focusWidget() : this)) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Shift alone, arrows and similar keys produce no text and go straight to the controls.
  if (key->text().isEmpty()) return false;
  const int code = key->text().at(0).unicode();
  // A held Esc asks once; its repeats would answer the question it just opened.
  if (code == kEscape && key->isAutoRepeat()) return true;
  Handle([this, code] { Form_KeyPress(code); });
  // Only Esc is consumed. Other characters are previewed and still delivered, so Space goes on to
  // press the focused button.
  return code == kEscape;
}

void frmGame::closeEvent(QCloseEvent* event) {
  // A session end takes precedence and gives 2, which skips the question. Otherwise a close from
  // the window system is spontaneous and gives 0, while a call to close() gives 1.
  const int unloadMode = SessionEnding() ? 2 : (event->spontaneous() ? 0 : 1);
  bool cancel = false;
  // The handler captures locals by reference and cancel is read right after, so a guard must run
  // its handler before returning and must not store it.
  Handle([&] {
    Form_QueryUnload(cancel, unloadMode);
    // The splash is only hidden, so a window that closes must end the program.
    if (!cancel) p_.ending.EndProgram();
  });
  if (cancel) {
    event->ignore();
  } else {
    event->accept();
  }
}

}  // namespace thump
