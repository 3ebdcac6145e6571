#pragma once

#include <QWidget>

#include <functional>

namespace thump {

class PictureBox;

/// The splash window: greets the player at start-up and serves as the About box.
/// It is hidden, never closed, when dismissed.
class frmSplash final : public QWidget {
  Q_OBJECT
 public:
  explicit frmSplash(QWidget* parent = nullptr);
  ~frmSplash() override;

  /// The window that `NextForm` brings up.
  void SetNextForm(QWidget* game) { game_ = game; }
  /// Wraps every event that enters the splash's handlers (the platform's guard by default).
  void SetGuard(std::function<void(const std::function<void()>&)> guard) { guard_ = std::move(guard); }

  /// Shows the splash modeless, in front, ready for keys.
  void ShowModeless();
  void Form_Click();
  void Form_KeyPress(int keyAscii);
  void NextForm();

  /// The client area, below the dialog border.
  QWidget* client() const { return client_; }

  static constexpr int kBorder = 3;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Dismiss();

  QWidget* client_ = nullptr;
  QWidget* game_ = nullptr;
  std::function<void(const std::function<void()>&)> guard_;
};

}  // namespace thump
