#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>

#include "rules/services.h"

namespace thump {

/// Layout is given in twips; 15 twips make one pixel at 96 dpi.
constexpr int Px(int twips) { return twips / 15; }

/// The fonts the windows ask for, mapped onto fonts that Debian ships:
/// "굴림" -> NanumGothic, "바탕" -> NanumMyeongjo, "Times New Roman" -> Liberation Serif.
enum class FontFace { Gulim, Batang, TimesNewRoman };

/// A font of `points` at 96 dpi, sized in pixels so the fixed layout holds on any screen.
QFont WindowFont(FontFace face, double points, bool bold = false, bool italic = false);

/// The classic grey bevels with the given window and text colours, the same on every
/// desktop theme, dark ones included.
QPalette ClassicPalette(const QColor& window, const QColor& text);

/// The picture a picture box shows; a picture that is not a QtPicture (a test's fake)
/// shows as a plain grey block of its size.
QImage ImageOf(const PicturePtr& picture);

/// A picture box: a picture drawn unscaled at its top-left, an optional standard
/// (sunken, 2 px) border, and auto-size to its picture.
class PictureBox final : public QWidget {
  Q_OBJECT
 public:
  PictureBox(QWidget* parent, bool border, bool autoSize);

  void SetPicture(PicturePtr picture);
  void SetImage(const QImage& image);
  const PicturePtr& picture() const { return picture_; }
  const QImage& image() const { return image_; }
  int BorderWidth() const { return border_ ? 2 : 0; }

  /// Runs on a press while the box is enabled; a disabled box passes presses to its parent.
  std::function<void(QMouseEvent*)> onPress;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void FitToPicture();

  bool border_;
  bool autoSize_;
  PicturePtr picture_;
  QImage image_;
};

/// A transparent label at a twips position, with its own font and colour.
/// `autoSize` fits it to its text, keeping the top-left corner.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int leftTw, int topTw, int widthTw,
                  int heightTw, bool autoSize, const QFont& font, const QColor& color = QColor());

/// Keeps a press on `widget` (and on its children) from reaching the widget's parent.
void SwallowPresses(QWidget* widget);

}  // namespace thump
