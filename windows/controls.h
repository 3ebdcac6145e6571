#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <variant>

#include "rules/services.h"
#include "assets/layout.h"

namespace thump {

// A place of the layout, in pixels.
using layout::Px;
inline QPoint Px(const layout::Corner& at) { return {Px(at.left), Px(at.top)}; }
inline QRect Px(const layout::Box& box) { return {Px(box.left), Px(box.top), Px(box.width), Px(box.height)}; }
/// A colour of the layout, for Qt.
inline QColor Colour(const layout::Rgb& rgb) { return {rgb.red, rgb.green, rgb.blue}; }

/// The fonts the windows ask for, mapped onto fonts that Debian ships:
/// "굴림" -> NanumGothic, "바탕" -> NanumMyeongjo, "Times New Roman" -> Liberation Serif.
enum class FontFace { Gulim, Batang, TimesNewRoman };

enum class FontStyle { Regular, Bold, Italic, BoldItalic };

/// A font of `points` at 96 dpi, sized in pixels so the fixed layout holds on any screen.
QFont WindowFont(FontFace face, double points, FontStyle style = FontStyle::Regular);

/// The classic grey bevels with the given window and text colours, the same on every
/// desktop theme, dark ones included.
QPalette ClassicPalette(const QColor& window, const QColor& text);

/// The picture a picture box shows; a picture that is not a QtPicture (a test's fake)
/// shows as a plain grey block of its size.
QImage ImageOf(const PicturePtr& picture);

/// A picture box's frame: none, or the standard sunken one of 2 px.
enum class Border { None, Standard };
/// Whether a picture box keeps the size it is given or fits itself around each picture.
enum class Sizing { Fixed, ToPicture };

/// A picture box: a picture drawn unscaled at its top-left, inside its border.
class PictureBox final : public QWidget {
  Q_OBJECT
 public:
  PictureBox(QWidget* parent, Border border, Sizing sizing);

  void SetPicture(PicturePtr picture);
  void SetImage(const QImage& image);
  const PicturePtr& picture() const { return picture_; }
  const QImage& image() const { return image_; }
  int BorderWidth() const { return border_ == Border::Standard ? 2 : 0; }

  /// Runs on a press while the box is enabled; a disabled box passes presses to its parent.
  std::function<void(QMouseEvent*)> onPress;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void FitToPicture();

  Border border_;
  Sizing sizing_;
  PicturePtr picture_;
  QImage image_;
};

/// A label: what it shows, where and how; every label is transparent.
struct LabelEntry {
  const char* name;  // the object name
  const char* text;  // UTF-8
  std::variant<layout::Corner, layout::Box> place;  // a corner alone: sized to its text
  QFont font;
  QColor color = QColor();  // none: the label's own default, black
};

QLabel* MakeLabel(QWidget* parent, const LabelEntry& entry);

/// A window's client area: an optional painting at its top-left, unscaled and clipped, over the
/// window's colour; a left press on the bare area runs `onClick`.
class WindowSurface final : public QWidget {
 public:
  WindowSurface(QWidget* parent, std::function<void()> onClick, QImage painting = QImage());

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage painting_;
  std::function<void()> onClick_;
};

/// Keeps a press on `widget` (and on its children) from reaching the widget's parent.
void SwallowPresses(QWidget* widget);

}  // namespace thump
