#include "windows/controls.h"

#include "platform/pictures/picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace thump {

QFont WindowFont(FontFace face, double points, FontStyle style) {
  QFont font;
  switch (face) {
    case FontFace::Gulim:
      font.setFamilies({QStringLiteral("NanumGothic"), QStringLiteral("Gulim"), QStringLiteral("굴림")});
      break;
    case FontFace::Batang:
      font.setFamilies({QStringLiteral("NanumMyeongjo"), QStringLiteral("Batang"), QStringLiteral("바탕")});
      break;
    case FontFace::TimesNewRoman:
      font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")});
      break;
  }
  font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
  font.setBold(style == FontStyle::Bold || style == FontStyle::BoldItalic);
  font.setItalic(style == FontStyle::Italic || style == FontStyle::BoldItalic);
  return font;
}

QPalette ClassicPalette(const QColor& window, const QColor& text) {
  QPalette palette(Colour(layout::kBevelFace));
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Light, Colour(layout::kBevelLight));
    palette.setColor(group, QPalette::Midlight, Colour(layout::kBevelMidlight));
    palette.setColor(group, QPalette::Dark, Colour(layout::kBevelDark));
    palette.setColor(group, QPalette::Mid, Colour(layout::kBevelMid));
    palette.setColor(group, QPalette::Shadow, Colour(layout::kBevelShadow));
  }
  return palette;
}

QImage ImageOf(const PicturePtr& picture) {
  if (!picture) return {};
  if (const auto* qt = dynamic_cast<const QtPicture*>(picture.get())) return qt->image();
  QImage block(picture->Width(), picture->Height(), QImage::Format_RGB32);
  block.fill(QColor(128, 128, 128));
  return block;
}

namespace {

// Qt blends a tall area clipped to a region of many rectangles on its thread pool and waits for the
// pool; when the pool cannot start a thread that wait never ends. A band this short it blends here.
constexpr int kBandRows = 32;

// Draws `image` with its top-left at `at`, only inside `region`, a rectangle and a band at a time.
void DrawInBands(QPainter& painter, QPoint at, const QImage& image, const QRegion& region) {
  const QRect placed(at, image.size());
  for (const QRect& rect : region) {
    const QRect part = rect & placed;
    for (int y = part.top(); y <= part.bottom(); y += kBandRows) {
      const QRect band(part.left(), y, part.width(), std::min(kBandRows, part.bottom() + 1 - y));
      painter.drawImage(band.topLeft(), image, band.translated(-at));
    }
  }
}

void FillInBands(QPainter& painter, const QRegion& region, const QColor& colour) {
  for (const QRect& rect : region) {
    for (int y = rect.top(); y <= rect.bottom(); y += kBandRows) {
      painter.fillRect(QRect(rect.left(), y, rect.width(), std::min(kBandRows, rect.bottom() + 1 - y)), colour);
    }
  }
}

}  // namespace

PictureBox::PictureBox(QWidget* parent, Border border, Sizing sizing)
    : QWidget(parent), border_(border), sizing_(sizing) {}

void PictureBox::SetPicture(PicturePtr picture) {
  picture_ = std::move(picture);
  image_ = ImageOf(picture_);
  FitToPicture();
  update();
}

void PictureBox::SetImage(const QImage& image) {
  picture_.reset();
  image_ = image;
  FitToPicture();
  update();
}

void PictureBox::FitToPicture() {
  if (sizing_ != Sizing::ToPicture || image_.isNull()) return;
  // Logical size, so a picture made for a high-density screen keeps its place.
  const QSize logical = image_.deviceIndependentSize().toSize();
  resize(logical.width() + 2 * BorderWidth(), logical.height() + 2 * BorderWidth());
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Drawn alike enabled or not, so the look never tells which hole takes the next press.
  QPalette colours = palette();
  colours.setCurrentColorGroup(QPalette::Active);
  if (autoFillBackground()) FillInBands(painter, event->region() & rect(), colours.color(backgroundRole()));
  if (!image_.isNull()) {
    // Clipped to the inside of the border, as the picture is never scaled.
    const QRect inside = rect().adjusted(BorderWidth(), BorderWidth(), -BorderWidth(), -BorderWidth());
    DrawInBands(painter, inside.topLeft(), image_, event->region() & inside);
  }
  if (border_ == Border::Standard) qDrawWinPanel(&painter, rect(), colours, true);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  if (onPress) {
    onPress(event);
    event->accept();
  } else {
    event->ignore();
  }
}

QLabel* MakeLabel(QWidget* parent, const LabelEntry& entry) {
  auto* label = new QLabel(QString::fromUtf8(entry.text), parent);
  label->setObjectName(QString::fromUtf8(entry.name));
  label->setFont(entry.font);
  label->setAutoFillBackground(false);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (entry.color.isValid()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, entry.color);
    label->setPalette(palette);
  }
  if (const auto* box = std::get_if<layout::Box>(&entry.place)) {
    label->move(Px(box->left), Px(box->top));
    label->resize(Px(box->width), Px(box->height));
  } else {
    label->move(Px(std::get<layout::Corner>(entry.place)));
    label->adjustSize();
  }
  return label;
}

WindowSurface::WindowSurface(QWidget* parent, std::function<void()> onClick, QImage painting)
    : QWidget(parent), painting_(std::move(painting)), onClick_(std::move(onClick)) {
  if (!painting_.isNull()) setAttribute(Qt::WA_OpaquePaintEvent);
}

void WindowSurface::paintEvent(QPaintEvent* event) {
  // Without a painting the area stays bare, showing what the window draws behind it.
  if (painting_.isNull()) return;
  QPainter painter(this);
  FillInBands(painter, event->region(), palette().color(QPalette::Window));
  DrawInBands(painter, QPoint(0, 0), painting_, event->region());
}

void WindowSurface::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) onClick_();
  event->accept();
}

void SwallowPresses(QWidget* widget) { widget->setAttribute(Qt::WA_NoMousePropagation); }

}  // namespace thump
