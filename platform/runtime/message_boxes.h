#pragma once

#include "rules/services.h"

#include <QPointer>

#include <string>

class QWidget;

namespace thump {

/// Modal message boxes with Korean buttons, in the styles of the old platform:
/// the low bits choose the buttons (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
/// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel), 16/32/48/64 the icon and 256/512
/// the default button. Answers: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
class QtMessageBoxes final : public MessageBoxes {
 public:
  /// The window the boxes are centred on and modal to; null for none.
  void SetParent(QWidget* parent);

  /// Shows `text` as plain text under exactly `title` (the empty one too) and
  /// returns the answer once the box closes. Enter takes the default button (Yes
  /// or OK), Esc and the close box answer No, Cancel or OK.
  /// @pre a QApplication exists and this is its thread.
  int ShowMessage(const std::string& text, int style, const std::string& title) override;

  /// True while any message box of the program is open, the error report's included.
  static bool AnyOpen();

 private:
  QPointer<QWidget> parent_;
};

namespace detail {

/// Counts a box the platform opens itself (the error report) as open for QtMessageBoxes::AnyOpen
/// while it lives. UI thread only.
class OpenBoxScope {
 public:
  OpenBoxScope();
  ~OpenBoxScope();
  OpenBoxScope(const OpenBoxScope&) = delete;
  OpenBoxScope& operator=(const OpenBoxScope&) = delete;
};

}  // namespace detail

}  // namespace thump
