#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

#include "rules/game_state.h"
#include "rules/services.h"

class QAction;
class QLabel;
class QPushButton;

namespace thump {

class PictureBox;
class frmSplash;

/// The game window: the field of holes on the painted background, the side panel,
/// the buttons and the menus. It owns the game's rules and shows what they write.
class frmGame final : public QMainWindow, public GameView {
  Q_OBJECT
 public:
  using Guard = std::function<void(const std::function<void()>&)>;

  /// Builds the window hidden and runs its load handler.
  explicit frmGame(Platform& platform, QWidget* parent = nullptr);
  ~frmGame() override;

  /// The splash that Help > About shows.
  void SetSplash(frmSplash* splash) { splash_ = splash; }
  /// Wraps every event that enters the handlers (the platform's guard by default).
  void SetGuard(Guard guard) { guard_ = std::move(guard); }

  GameRules& rules() { return rules_; }

  // GameView
  void SetHolePicture(int hole, PicturePtr picture) override;
  void SetHoleEnabled(int hole, bool enabled) override;
  void SetPanelPicture(PicturePtr picture) override;
  void SetLevelDisplay(const std::string& text) override;
  void SetScoreDisplay(const std::string& text) override;

  // The window's handlers; the rules' own are reached through rules().
  void tmrAni_Timer();
  void cmdStart_Click();
  void cmdStop_Click();
  void cmdexit_Click();
  void Form_Click();
  void mnuexit_Click();
  void mnuabout_Click();
  void Form_KeyPress(int keyAscii);
  /// `unloadMode` 0: the close box; 1: the program's own code; other: the session is ending.
  void Form_QueryUnload(bool& cancel, int unloadMode);

  PictureBox* Picture1(int index) const { return holes_.at(static_cast<std::size_t>(index)); }
  PictureBox* Picture2() const { return panelPicture_; }
  QWidget* surface() const { return surface_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildField();
  void BuildPanel();
  void BuildButtons();
  void BuildMenus();
  void OnHolePress(int index, QMouseEvent* event);
  void PlayWave(assets::Asset role);
  bool AskQuit(const char* text);
  void Handle(const std::function<void()>& handler) { guard_(handler); }

  Platform& p_;
  GameRules rules_;
  Guard guard_;
  frmSplash* splash_ = nullptr;

  QWidget* surface_ = nullptr;
  std::array<PictureBox*, kHoleCount> holes_{};
  PictureBox* panelPicture_ = nullptr;
  QLabel* levelDisplay_ = nullptr;
  QLabel* scoreDisplay_ = nullptr;
};

}  // namespace thump
