/*
 * Paints the game's pictures with QPainter and per-pixel noise, using nothing but code and fixed
 * numbers. Each exported painter makes its own canvas, layers shapes from back to front with the
 * shared helpers, and ends its QPainter before converting or returning the image. The hole
 * pictures share one geometry and one order: mound, then any mole, then the lit lip that overlaps
 * it. The panel pictures differ in what lies behind a common face routine. Noise and random detail
 * start from constant seeds, so pictures that repeat a seed repeat the detail too. Many helpers
 * draw with the painter's current pen, which makes the order of pen changes matter.
 */
#include "assets/gen/pictures.h"

#include "assets/gen/noise.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace thump::assetgen {
namespace {

constexpr double kPi = std::numbers::pi;

// Shared colours, so the panel, the holes and the frames agree.
const QColor kTan(212, 182, 138);
// The ground under the empty hole and the punch picture; the mole frames stand on kTan instead.
const QColor kGreyTan(190, 178, 156);
const QColor kEarthLight(206, 160, 78);
const QColor kEarthDark(146, 100, 44);
const QColor kFurLight(164, 108, 62);
const QColor kFurDark(92, 56, 30);
const QColor kOutline(58, 34, 18);
const QColor kNoseRed(214, 32, 36);
const QColor kWhiskerBlue(40, 86, 210);

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Rises from 0 at `a` to 1 at `b` and stays flat outside them; the two must differ, as their
// difference is the divisor. SmoothStep(40, 300, 170) is halfway and gives 0.5.
double SmoothStep(double a, double b, double v) { return Smooth(Clamp01((v - a) / (b - a))); }

// Premultiplied ARGB is the format QPainter blends in most directly; the callers convert the
// finished picture to RGB32.
QImage Blank(int w, int h, const QColor& fill) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

// An egg standing on its broad end; `taper` narrows the top.
QPainterPath EggPath(QPointF centre, double rx, double ry, double taper) {
  // With y pointing down, a positive sine is the lower half. At rx 50 and taper 0.14 the outline
  // 30 degrees below the middle is 46.3 from the axis, and 30 degrees above it 40.3. A negative
  // taper, as the mole's head uses, makes the top the broad end.
  QPolygonF points;
  for (int i = 0; i < 120; ++i) {
    const double t = 2 * kPi * i / 120;
    const double s = std::sin(t);
    points << QPointF(centre.x() + rx * std::cos(t) * (1 + taper * s), centre.y() + ry * s);
  }
  QPainterPath path;
  path.addPolygon(points);
  // The 120 points stop one step short of a full turn, so closing the path draws the last piece of
  // the outline.
  path.closeSubpath();
  return path;
}

// The focal point sits up and to the left, about 0.46 of the radius from the centre, so everything
// shaded this way looks lit from the same side.
QRadialGradient Shade(QPointF centre, double radius, const QColor& light, const QColor& dark) {
  QRadialGradient g(centre, radius, centre + QPointF(-radius * 0.3, -radius * 0.35));
  g.setColorAt(0, light.lighter(112));
  g.setColorAt(0.55, light);
  g.setColorAt(1, dark);
  return g;
}

// Sets only the brush. The outline comes from the pen in force, so callers switch it off first.
void Disc(QPainter& p, QPointF c, double r, const QBrush& brush) {
  p.setBrush(brush);
  p.drawEllipse(c, r, r);
}

// ---- The hole: a ring of earth around a dark opening -------------------------------------------

struct HoleGeometry {
  // The opening sits 3 pixels higher than the mound, which makes the near rim thicker: the far rim
  // runs from y 28 to 36 and the near one from 60 to 74.
  QPointF mound{40, 51};
  double moundRx = 37, moundRy = 23;
  QPointF opening{40, 48};
  double openingRx = 23, openingRy = 12;

  QPainterPath Opening() const {
    QPainterPath path;
    path.addEllipse(opening, openingRx, openingRy);
    return path;
  }
  // Where the mole shows: inside the opening, or anywhere above its middle.
  QPainterPath MoleClip() const {
    // Down to y = 48 the full width is free; below that only the opening's ellipse is left, so the
    // near rim hides the lower part of the mole.
    QPainterPath above;
    above.addRect(QRectF(0, 0, kHoleSize, opening.y()));
    return Opening().united(above);
  }
};

// The callers here all pass the same seed, so the crumbs lie in the same places and do not jump
// when one hole picture replaces another. The pen is left switched off.
void PaintMound(QPainter& p, const HoleGeometry& g, const QColor& ground, std::uint64_t seed) {
  p.setPen(Qt::NoPen);
  // A soft shadow on the ground.
  for (int i = 6; i >= 1; --i) {
    // The largest ellipse comes first and the smaller ones pile up on it, so the faint layers add
    // up to a darker shadow towards the mound.
    QColor shadow = ground.darker(100 + 4 * i);
    shadow.setAlpha(40);
    p.setBrush(shadow);
    p.drawEllipse(g.mound + QPointF(1, 3), g.moundRx + i * 0.6, g.moundRy + i * 0.5);
  }
  QRadialGradient earth(g.mound + QPointF(0, -2), g.moundRx, g.mound + QPointF(-10, -14));
  earth.setColorAt(0, kEarthLight.lighter(118));
  earth.setColorAt(0.6, kEarthLight);
  earth.setColorAt(1, kEarthDark);
  p.setBrush(earth);
  p.drawEllipse(g.mound, g.moundRx, g.moundRy);

  // Crumbs of soil, lighter on the lit side.
  Rng rng(seed);
  for (int i = 0; i < 70; ++i) {
    const double a = rng.Uniform() * 2 * kPi;
    // The square root spreads the crumbs evenly by area. It turns 0.25 to 0.95 into radii of 0.5
    // to 0.97, a ring that leaves out the middle, where the opening goes.
    const double r = std::sqrt(rng.Range(0.25, 0.95));
    const QPointF at(g.mound.x() + std::cos(a) * r * g.moundRx, g.mound.y() + std::sin(a) * r * g.moundRy);
    // A separate draw decides the shade, light in 45 cases out of 100, whatever the position.
    // Every draw advances the same generator, so an extra one would change all later crumbs.
    const bool light = rng.Uniform() < 0.45;
    QColor crumb = light ? kEarthLight.lighter(125) : kEarthDark.darker(120);
    crumb.setAlpha(light ? 150 : 120);
    p.setBrush(crumb);
    p.drawEllipse(at, rng.Range(0.6, 1.5), rng.Range(0.5, 1.1));
  }

  // The far wall inside the opening catches a little light; the depth is dark.
  p.setBrush(QColor(96, 62, 30));
  p.drawPath(g.Opening());
  p.save();
  // The dark ellipse sits 3.5 pixels lower than the opening. Clipping keeps it off the near rim,
  // and the strip it leaves uncovered at the top is the visible far wall.
  p.setClipPath(g.Opening());
  QRadialGradient depth(g.opening + QPointF(0, 4), g.openingRx, g.opening + QPointF(0, 6));
  depth.setColorAt(0, QColor(14, 9, 6));
  depth.setColorAt(1, QColor(46, 29, 15));
  p.setBrush(depth);
  p.drawEllipse(g.opening + QPointF(0, 3.5), g.openingRx, g.openingRy);
  p.restore();
}

// The lit front lip of the opening, drawn over whatever rises out of it.
void PaintLip(QPainter& p, const HoleGeometry& g) {
  // Has to run after the mole is painted, or the body would cover the lip. It leaves the pen
  // switched off.
  QPen pen(kEarthLight.lighter(130), 1.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF box(g.opening.x() - g.openingRx, g.opening.y() - g.openingRy, 2 * g.openingRx, 2 * g.openingRy);
  // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. From -160
  // through 140 degrees ends at -20, which is the near side of the rim.
  p.drawArc(box, -160 * 16, 140 * 16);
  p.setPen(Qt::NoPen);
}

// ---- The mole ------------------------------------------------------------------------------------

enum class Eyes { None, Open, Crossed };

// Callers fill this by position, as in {40, Eyes::Open, true, false, false, 1.0}, so the order of
// the fields must match those lists. `top` has no default and must be given.
struct MoleLook {
  double top;            // y of the top of the head
  Eyes eyes = Eyes::Open;
  bool nose = true;
  bool whiskers = true;
  bool paws = false;
  double squash = 1.0;   // below 1 flattens the head, as under a blow
};

// Paints everything from the body to the teeth inside the hole's clip, and the paws after it.
// Features are measured from the crown and scaled by the squash, so the whole face moves with
// `top`.
void PaintMoleHead(QPainter& p, const HoleGeometry& g, const MoleLook& look) {
  const double rx = 18.5;
  const double ry = 26 * look.squash;
  // The centre follows from the crown, so a flattened head keeps its `top` and loses height below
  // it. A squash of 0.72 gives ry 18.72, and with the crown at 24 the centre is at 42.72.
  const QPointF centre(g.opening.x(), look.top + ry);
  p.save();
  p.setClipPath(g.MoleClip());
  p.setPen(QPen(kOutline, 1.2));
  // The body goes on down into the hole below the head.
  QPainterPath trunk;
  // Reaches well past the bottom of the opening; the clip cuts it off at the rim.
  trunk.addRect(QRectF(centre.x() - rx - 1, centre.y(), 2 * rx + 2, 60));
  // Uniting head and trunk gives one outline with no line across the neck. A squashed head also
  // gets 15 percent wider, as if pushed outwards.
  const QPainterPath body = EggPath(centre, rx * (look.squash < 1 ? 1.15 : 1.0), ry, -0.12).united(trunk);
  p.setBrush(Shade(centre + QPointF(0, -ry * 0.2), ry * 1.3, kFurLight, kFurDark));
  p.drawPath(body);

  // Fur tufts on the crown.
  p.setPen(QPen(kFurDark.darker(120), 1.1, Qt::SolidLine, Qt::RoundCap));
  for (int i = -1; i <= 1; ++i) {
    const QPointF base(centre.x() + i * 4, look.top + 2.5);
    p.drawLine(base, base + QPointF(i * 2.0, -3.5));
  }

  // Eyes and nose hang from the crown: for the raised mole with top 4, the eyes are at 4 + 26 *
  // 0.55 = 18.3 and the nose 10 lower.
  const double eyeY = look.top + ry * 0.55;
  if (look.eyes == Eyes::Open) {
    for (int side : {-1, 1}) {
      const QPointF eye(centre.x() + side * 7.5, eyeY);
      p.setPen(QPen(kOutline, 0.9));
      p.setBrush(QColor(250, 248, 240));
      p.drawEllipse(eye, 4.6, 5.6);
      p.setPen(Qt::NoPen);
      // The factor -1.0 moves each pupil towards the middle of the face, so both eyes look
      // inwards.
      Disc(p, eye + QPointF(side * -1.0, 1.0), 2.6, QColor(20, 16, 14));
      Disc(p, eye + QPointF(side * -1.8, -0.6), 0.9, Qt::white);
    }
  } else if (look.eyes == Eyes::Crossed) {
    p.setPen(QPen(QColor(24, 16, 10), 2.0, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
      const QPointF eye(centre.x() + side * 7.5, eyeY);
      p.drawLine(eye + QPointF(-3.2, -3.2), eye + QPointF(3.2, 3.2));
      p.drawLine(eye + QPointF(-3.2, 3.2), eye + QPointF(3.2, -3.2));
    }
  }

  const QPointF nose(centre.x(), eyeY + 10 * look.squash);
  if (look.whiskers) {
    p.setPen(QPen(kWhiskerBlue, 1.1, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
      for (int k = -1; k <= 1; ++k) {
        // The three whiskers on a side fan out: their roots are 2.2 apart and their tips 4.5.
        p.drawLine(nose + QPointF(side * 5, 1 + k * 2.2), nose + QPointF(side * 16, k * 4.5));
      }
    }
  }
  // The teeth belong to this flag as well, so a mole without a nose has none.
  if (look.nose) {
    p.setPen(QPen(QColor(120, 10, 14), 0.8));
    p.setBrush(Shade(nose, 5, kNoseRed, QColor(150, 14, 20)));
    p.drawEllipse(nose, 4.8, 4.0);
    p.setPen(Qt::NoPen);
    Disc(p, nose + QPointF(-1.6, -1.4), 1.2, QColor(255, 210, 210));
    // Two buck teeth under the nose.
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(252, 250, 236));
    p.drawRect(QRectF(nose.x() - 3, nose.y() + 5, 3, 4));
    p.drawRect(QRectF(nose.x(), nose.y() + 5, 3, 4));
  }
  // Ends the clip, since the paws have to lie over the rim and not be cut by it.
  p.restore();

  if (look.paws) {
    p.setPen(QPen(kOutline, 1.0));
    for (int side : {-1, 1}) {
      // 15 pixels to the side, the near edge of the opening is at about y = 57.1, so paws centred
      // at 48 + 12 - 3 = 57 rest right on it.
      const QPointF paw(centre.x() + side * 15, g.opening.y() + g.openingRy - 3);
      p.setBrush(Shade(paw, 5, QColor(236, 170, 160), QColor(190, 120, 110)));
      p.drawEllipse(paw, 5.5, 3.6);
      for (int c = -1; c <= 1; ++c) p.drawLine(paw + QPointF(c * 2.0, 1.5), paw + QPointF(c * 2.2, 3.2));
    }
  }
}

// ---- The sunglassed mole face of the panel ---------------------------------------------------------

enum class Mouth { Frown, Grin, Wobble };

struct FaceLook {
  Mouth mouth = Mouth::Frown;
  bool cracked = false;  // the glasses knocked askew and cracked
};

// Works in absolute pixels around x = 70 and paints only the face, so the caller must have
// finished the background first.
void PaintFace(QPainter& p, const FaceLook& look) {
  const QPointF c(70, 76);
  // Shadow, then the egg of the head.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 36));
  p.drawPath(EggPath(c + QPointF(3, 4), 50, 58, 0.14));
  p.setPen(QPen(kOutline, 2.0));
  p.setBrush(Shade(c, 62, kFurLight, kFurDark));
  p.drawPath(EggPath(c, 50, 58, 0.14));

  // A tuft of hair on the crown.
  p.setPen(QPen(kFurDark.darker(130), 2.2, Qt::SolidLine, Qt::RoundCap));
  for (int i = -2; i <= 2; ++i) {
    const QPointF base(c.x() + i * 5, c.y() - 56);
    // The outer hairs are shorter: the middle one rises 8 pixels and the outermost 5.
    p.drawLine(base, base + QPointF(i * 2.5, -8 + std::abs(i) * 1.5));
  }

  // Sunglasses: two dark lenses with a bridge and glints.
  p.save();
  // Moves the pivot (70, 58) to the origin, turns 14 degrees counterclockwise and moves back.
  // Without the last step the glasses would swing away from the face. The save and restore around
  // it keep the nose and mouth upright.
  if (look.cracked) {
    p.translate(c.x(), 58);
    p.rotate(-14);
    p.translate(-c.x(), -58);
  }
  p.setPen(QPen(QColor(10, 10, 12), 2.4));
  p.drawLine(QPointF(c.x() - 44, 52), QPointF(c.x() - 36, 56));
  p.drawLine(QPointF(c.x() + 44, 52), QPointF(c.x() + 36, 56));
  p.drawLine(QPointF(c.x() - 5, 56), QPointF(c.x() + 5, 56));
  for (int side : {-1, 1}) {
    QPainterPath lens;
    const double x0 = c.x() + side * 20;
    lens.moveTo(x0 - 17, 50);
    lens.cubicTo(x0 - 6, 47, x0 + 6, 47, x0 + 17, 50);
    lens.cubicTo(x0 + 17, 62, x0 + 10, 72, x0, 72);
    lens.cubicTo(x0 - 10, 72, x0 - 17, 62, x0 - 17, 50);
    QLinearGradient glass(x0, 48, x0, 72);
    glass.setColorAt(0, QColor(60, 62, 72));
    glass.setColorAt(1, QColor(8, 8, 12));
    p.setPen(QPen(QColor(6, 6, 8), 2.0));
    p.setBrush(glass);
    p.drawPath(lens);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x0 - 9, 54), QPointF(x0 - 4, 52.5));
    p.drawLine(QPointF(x0 - 10, 58.5), QPointF(x0 - 8, 58));
    // Only the lens on the right of the picture cracks: three lines run out from the single point
    // (92, 55).
    if (look.cracked && side == 1) {
      p.setPen(QPen(QColor(230, 230, 235), 1.1));
      p.drawLine(QPointF(x0 + 2, 55), QPointF(x0 - 5, 66));
      p.drawLine(QPointF(x0 + 2, 55), QPointF(x0 + 9, 61));
      p.drawLine(QPointF(x0 + 2, 55), QPointF(x0 + 5, 49));
    }
  }
  p.restore();

  // Whiskers, then the red nose over their roots.
  const QPointF nose(c.x(), 88);
  p.setPen(QPen(kWhiskerBlue, 2.0, Qt::SolidLine, Qt::RoundCap));
  for (int side : {-1, 1}) {
    for (int k = -1; k <= 1; ++k) {
      QPainterPath whisker;
      whisker.moveTo(nose + QPointF(side * 10, 2 + k * 4));
      whisker.quadTo(nose + QPointF(side * 26, k * 6), nose + QPointF(side * 42, -3 + k * 9));
      // Qt fills open paths as if they were closed, so a brush left set would turn each whisker
      // into a filled sliver.
      p.setBrush(Qt::NoBrush);
      p.drawPath(whisker);
    }
  }
  p.setPen(QPen(QColor(120, 10, 14), 1.4));
  p.setBrush(Shade(nose, 12, kNoseRed, QColor(140, 12, 18)));
  p.drawEllipse(nose, 11, 9.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 220, 220, 220));
  p.drawEllipse(nose + QPointF(-4, -3.5), 3.2, 2.2);

  // The mouth.
  p.setPen(QPen(QColor(196, 20, 28), 3.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath mouth;
  // With y pointing down, control points above the ends (106 against 116) lift the middle into a
  // frown, and points below them (118 against 106) drop it into a grin. The wobble joins two
  // curves that swing both ways.
  switch (look.mouth) {
    case Mouth::Frown:
      mouth.moveTo(c.x() - 15, 116);
      mouth.cubicTo(c.x() - 8, 106, c.x() + 8, 106, c.x() + 15, 116);
      break;
    case Mouth::Grin:
      mouth.moveTo(c.x() - 17, 106);
      mouth.cubicTo(c.x() - 8, 118, c.x() + 8, 118, c.x() + 17, 106);
      break;
    case Mouth::Wobble:
      mouth.moveTo(c.x() - 16, 112);
      mouth.cubicTo(c.x() - 10, 104, c.x() - 5, 120, c.x(), 112);
      mouth.cubicTo(c.x() + 5, 104, c.x() + 10, 120, c.x() + 16, 112);
      break;
  }
  p.drawPath(mouth);
  if (look.mouth == Mouth::Grin) {
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(QColor(252, 250, 236));
    p.drawRect(QRectF(c.x() + 2, 110.5, 6, 5));
  }
}

// Puts 2 * points corners around the centre, outer and inner in turn. The -kPi / 2 makes the first
// tip point straight up when `turn` is 0; five points give a corner every 36 degrees. The outline
// uses the caller's pen.
void PaintStar(QPainter& p, QPointF c, double outer, double inner, int points, double turn, const QBrush& brush) {
  QPolygonF star;
  for (int i = 0; i < 2 * points; ++i) {
    const double a = turn + kPi * i / points - kPi / 2;
    const double r = i % 2 == 0 ? outer : inner;
    star << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
  }
  p.setBrush(brush);
  p.drawPolygon(star);
}

// ---- The ink-wash background ---------------------------------------------------------------------

struct Ridge {
  // The base is a y in pixels and the amplitude a height in pixels. The frequency is in noise
  // cells per pixel, so 1 / 170.0 means one cell every 170 pixels, and `fade` is the depth over
  // which the ink thins out.
  double base, amplitude, frequency, strength, fade;
  std::uint64_t seed;
};

// Ordered from the highest ridge line to the lowest. Strength grows along the way, so lower ridges
// are darker and seem nearer. Each row has a seed of its own, or the outlines would share their
// noise.
constexpr std::array<Ridge, 4> kRidges{{
    {300, 95, 1 / 170.0, 0.16, 90, 11},
    {380, 80, 1 / 130.0, 0.28, 70, 23},
    {468, 64, 1 / 105.0, 0.42, 58, 37},
    {598, 40, 1 / 150.0, 0.58, 120, 41},
}};

// Returns the y of the ridge line at column x, where a smaller value is a higher peak. The bracket
// stays between -0.75 and 1.25, so the first ridge keeps between about y 181 and 371.
double RidgeY(const Ridge& r, double x) {
  const double n = Fbm(x * r.frequency, 0.5, r.seed, 5);
  // Folding the low octave gives sharp peaks rather than rolling dunes.
  const double ridged = 1.0 - std::abs(2.0 * Fbm(x * r.frequency * 0.45, 3.5, r.seed + 5, 2) - 1.0);
  return r.base - r.amplitude * (0.8 * n + 1.2 * ridged * ridged - 0.75);
}

QImage WashLayer() {
  QImage image(kBackgroundWidth, kBackgroundHeight, QImage::Format_ARGB32_Premultiplied);
  const std::array<double, 3> paper{246, 243, 233};
  const std::array<double, 3> ink{26, 27, 33};
  // A ridge line depends on the column alone, so each is worked out once here instead of again for
  // every row.
  std::array<std::array<double, kBackgroundWidth>, kRidges.size()> ridge{};
  for (std::size_t i = 0; i < kRidges.size(); ++i)
    for (int x = 0; x < kBackgroundWidth; ++x) ridge[i][static_cast<std::size_t>(x)] = RidgeY(kRidges[i], x);

  for (int y = 0; y < kBackgroundHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // It also weighs in the paper's grain: up to y = 40 the paper is plain white, and from y = 300
    // on it has its full tint.
    const double top = SmoothStep(40, 300, y);  // white at the top, warm paper further down
    for (int x = 0; x < kBackgroundWidth; ++x) {
      double clear = 1.0;  // the share of paper that no ink covers
      for (std::size_t i = 0; i < kRidges.size(); ++i) {
        const Ridge& r = kRidges[i];
        // How far the pixel lies below the ridge line; negative means above it, in the sky of this
        // ridge.
        const double d = y - ridge[i][static_cast<std::size_t>(x)];
        // The edge term is already 0 from -1.5 upwards on the page, so skipping here changes no
        // pixel and saves the noise calls.
        if (d < -2) continue;
        // Spreads the outline over three pixels, which keeps it from looking stepped.
        const double edge = SmoothStep(-1.5, 1.5, d);
        // Ink pools at the edge of a wash, then thins into the mist below.
        const double body = 0.45 * std::exp(-d / 7.0) + 0.55 * std::exp(-d / r.fade);
        // Dry vertical brush texture, as of fibres combed down the slopes.
        const double texture = 0.7 + 0.55 * Fbm(x / 3.0, y / 16.0, r.seed + 101, 4);
        // The wide, flat noise cells make drifting patches that take away up to 55 percent of the
        // ink.
        const double mist = 1.0 - 0.55 * SmoothStep(0.55, 0.8, Fbm(x / 90.0, y / 26.0, r.seed + 202, 3));
        const double density = Clamp01(r.strength * edge * body * texture * mist);
        // Washes multiply like stacked glass: two of density 0.5 leave 0.25 of the paper, so
        // overlaps get darker without ever going past pure ink.
        clear *= 1.0 - density;
      }
      // Paper grain of at most two levels up or down, the same for all three channels, so it does
      // not shift the hue.
      const double fibre = (Fbm(x / 2.5, y / 4.0, 7, 2) - 0.5) * 4.0;
      std::array<int, 3> rgb{};
      for (int c = 0; c < 3; ++c) {
        const double base = 255.0 + (paper[static_cast<std::size_t>(c)] + fibre - 255.0) * top;
        // A `clear` of 1 gives the paper and 0 gives the ink.
        const double v = ink[static_cast<std::size_t>(c)] + (base - ink[static_cast<std::size_t>(c)]) * clear;
        rgb[static_cast<std::size_t>(c)] = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
      }
      line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
    }
  }
  return image;
}

// A brush stroke along a cubic curve, from `w0` wide to `w1`.
QPainterPath Stroke(QPointF a, QPointF c1, QPointF c2, QPointF b, double w0, double w1) {
  // Samples the curve at 41 points and steps half the width to either side, which turns a line of
  // changing width into a shape that can be filled.
  QPainterPath centre(a);
  centre.cubicTo(c1, c2, b);
  QPolygonF left;
  QPolygonF right;
  constexpr int kSteps = 40;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    const QPointF at = centre.pointAtPercent(t);
    const double angle = centre.angleAtPercent(t) * kPi / 180;
    // Qt's path angles run counterclockwise while y points down, hence both minus signs: a stroke
    // heading right has angle 0 and the normal (0, -1), up on the page.
    const QPointF normal(-std::sin(angle), -std::cos(angle));
    const double w = (w0 + (w1 - w0) * t) / 2;
    left << at + normal * w;
    // Prepending reverses this side, so that joined to the other it runs once around the stroke.
    // Appending would make the outline cross itself.
    right.prepend(at - normal * w);
  }
  QPainterPath path;
  path.addPolygon(left + right);
  path.closeSubpath();
  return path;
}

// Adds one bent stroke to `into` and then calls itself for the side shoots until `depth` reaches
// 0. The generator is passed by reference so that each twig continues one sequence; copies would
// repeat the same shapes.
void Twigs(QPainterPath& into, QPointF from, double angle, double length, double width, int depth, Rng& rng) {
  const QPointF dir(std::cos(angle), std::sin(angle));
  const QPointF bend(-dir.y(), dir.x());
  const double kink = rng.Signed() * 0.25 * length;
  const QPointF to = from + dir * length + bend * kink * 0.4;
  into.addPath(Stroke(from, from + dir * length * 0.35 + bend * kink, from + dir * length * 0.7 - bend * kink * 0.5,
                      to, width, std::max(0.7, width * 0.35)));
  if (depth == 0) return;
  // The draw gives one to three shoots, so a call with depth 2 adds at most 1 + 3 + 9 = 13
  // strokes.
  const int children = 1 + static_cast<int>(rng.Uniform() * 2.2);
  for (int i = 0; i < children; ++i) {
    const double t = rng.Range(0.35, 0.9);
    const QPointF at = from + (to - from) * t;
    // Shoots alternate between the two sides, each turned away by 0.35 to 0.8 radians.
    const double side = (i % 2 == 0 ? -1 : 1) * rng.Range(0.35, 0.8);
    // Shoots further along start thinner: from a width of 5 at the halfway point, 5 * 0.5 * 0.9 +
    // 0.6 = 2.85.
    Twigs(into, at, angle + side, length * rng.Range(0.4, 0.65), width * (1 - t) * 0.9 + 0.6, depth - 1, rng);
  }
}

QPainterPath Branch() {
  QPainterPath branch = Stroke({-20, 128}, {110, 84}, {240, 108}, {372, 70}, 12, 2.2);
  Rng rng(2024);
  // The same curve as the stroke above, kept as a bare line to find where twigs start. The two
  // sets of points must change together, or the twigs come loose from the branch.
  QPainterPath main(QPointF(-20, 128));
  main.cubicTo({110, 84}, {240, 108}, {372, 70});
  const std::array<double, 6> at{0.12, 0.26, 0.4, 0.55, 0.7, 0.84};
  for (std::size_t i = 0; i < at.size(); ++i) {
    const QPointF from = main.pointAtPercent(at[i]);
    const double up = i % 2 == 0 ? -1 : 1;
    // Even twigs get about -1.15 to -1.55 radians, which is steeply up as y points down; odd ones
    // get 0.35 to 0.75 and hang below.
    const double angle = -0.35 + up * rng.Range(0.5, 0.9) - (up < 0 ? 0.3 : -0.2);
    // Twigs nearer the tip of the branch are shorter and thinner.
    Twigs(branch, from, angle, rng.Range(34, 70) * (1.0 - 0.35 * at[i]), 5.5 * (1 - at[i]) + 1.5, 2, rng);
  }
  return branch;
}

// The crow, perched with its feet at `feet`, facing left over the field.
void PaintCrow(QPainter& p, QPointF feet) {
  p.save();
  // All coordinates from here on are relative to the feet, with negative y above them, so the bird
  // can be moved by its one point.
  p.translate(feet);
  p.setPen(Qt::NoPen);
  const QColor ink(20, 20, 24);
  p.setBrush(ink);

  QPainterPath tail;
  tail.moveTo(6, -16);
  tail.cubicTo(16, -6, 26, 8, 33, 20);
  tail.lineTo(25, 23);
  tail.cubicTo(18, 12, 8, 0, -2, -8);
  p.drawPath(tail);

  QPainterPath body;
  body.moveTo(-22, -44);
  body.cubicTo(-30, -30, -22, -8, -6, -4);
  body.cubicTo(6, -1, 14, -10, 14, -20);
  body.cubicTo(14, -34, 2, -48, -10, -52);
  body.closeSubpath();
  p.drawPath(body);

  // Tail, body, head and beak share one ink and no outline, so they run together into a single
  // silhouette.
  p.drawEllipse(QPointF(-19, -52), 10, 9);  // head
  QPainterPath beak;
  beak.moveTo(-26, -57);
  beak.cubicTo(-33, -57, -38, -54, -42, -50);
  beak.cubicTo(-36, -50, -31, -49, -26, -47);
  beak.closeSubpath();
  p.drawPath(beak);

  // Folded wing feathers, a shade lighter than the body.
  p.setPen(QPen(QColor(78, 78, 86), 1.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 4; ++i) {
    QPainterPath feather;
    feather.moveTo(-12 + i * 3, -38 + i * 2);
    feather.cubicTo(-2 + i * 3, -30 + i * 3, 6 + i * 2, -20 + i * 2, 12 + i * 2, -10 + i * 3);
    p.drawPath(feather);
  }
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (int side : {-4, 3}) {
    // Each leg is one line down and two toes from its foot, which ends 2 pixels below the perch
    // point.
    p.drawLine(QPointF(side, -6), QPointF(side - 1, 2));
    p.drawLine(QPointF(side - 1, 2), QPointF(side - 5, 4));
    p.drawLine(QPointF(side - 1, 2), QPointF(side + 3, 4));
  }
  p.setPen(Qt::NoPen);
  Disc(p, QPointF(-22, -54), 1.7, QColor(235, 232, 220));
  Disc(p, QPointF(-22.3, -54), 0.9, QColor(10, 10, 10));
  p.restore();
}

// A red artist's seal of abstract strokes.
void PaintSeal(QPainter& p, QRectF box) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(178, 34, 30, 225));
  p.drawRoundedRect(box, 2.5, 2.5);
  p.setPen(QPen(QColor(246, 236, 226), 2.0, Qt::SolidLine, Qt::SquareCap));
  // The strokes are fractions of the area 5 pixels inside the box, so they scale with it; a box of
  // 26 leaves 16 for them.
  const double l = box.left() + 5;
  const double t = box.top() + 5;
  const double w = box.width() - 10;
  const double h = box.height() - 10;
  p.drawLine(QPointF(l, t + h * 0.2), QPointF(l + w, t + h * 0.2));
  p.drawLine(QPointF(l + w * 0.3, t), QPointF(l + w * 0.3, t + h));
  p.drawLine(QPointF(l + w * 0.3, t + h * 0.6), QPointF(l + w, t + h * 0.6));
  p.drawLine(QPointF(l + w * 0.72, t + h * 0.2), QPointF(l + w * 0.72, t + h));
  p.drawLine(QPointF(l, t + h), QPointF(l + w * 0.3, t + h * 0.6));
}

}  // namespace

QImage PaintBackground() {
  QImage image = WashLayer();

  // The branch is laid on as a dry brush: streaks of paper show through along the stroke.
  QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The block ends this painter before the mask's pixels are read below.
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setPen(Qt::NoPen);
    m.setBrush(Qt::black);
    m.drawPath(Branch());
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const auto* cover = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The mask's alpha says how much of the pixel the branch covers, with in-between values
      // along its antialiased edges.
      const double a = qAlpha(cover[x]) / 255.0;
      if (a <= 0) continue;
      // The noise changes slowly across and quickly down the page, so the gaps come out as long
      // horizontal streaks.
      const double streak = Fbm(x / 14.0, y / 1.3, 99, 3);
      // The ink covers 97 percent of a fully covered pixel and drops to 57 percent where a streak
      // is strongest. At 0.97 a channel of 240 becomes 32 + 208 * 0.03, or 38.
      const double density = a * (0.97 - 0.4 * SmoothStep(0.58, 0.78, streak));
      const auto mix = [density](int base, int ink) {
        return static_cast<int>(std::lround(ink + (base - ink) * (1 - density)));
      };
      line[x] = qRgb(mix(qRed(line[x]), 32), mix(qGreen(line[x]), 30), mix(qBlue(line[x]), 30));
    }
  }

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The crow stands near the thin end of the branch, so it has to follow the branch blend or it
  // would be mixed with it.
  PaintCrow(p, QPointF(348, 76));
  PaintSeal(p, QRectF(22, 612, 26, 26));
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

// Draws in a grid of 32 units and scales the painter, so one set of coordinates serves every size.
// The transparent background is kept for the caller.
QImage PaintIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  // In grid units, so it scales too: at 128 pixels the outline is 0.8 * 4 = 3.2 pixels wide.
  const double line = size <= 32 ? 1.0 : 0.8;

  // The cable curls up from the nose of the mouse.
  p.setPen(QPen(QColor(0, 0, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath cable(QPointF(16, 9));
  // Painted before the body, which then covers the end of the cable.
  cable.cubicTo(16, 4, 21, 1.5, 24, 4);
  cable.cubicTo(27, 6.5, 30, 5, 30.5, 1.5);
  p.drawPath(cable);

  QPainterPath body;
  body.moveTo(16, 8.5);
  body.cubicTo(23, 8.5, 25.5, 14, 25.5, 20);
  body.cubicTo(25.5, 27, 21.5, 31, 16, 31);
  body.cubicTo(10.5, 31, 6.5, 27, 6.5, 20);
  body.cubicTo(6.5, 14, 9, 8.5, 16, 8.5);
  QLinearGradient grey(8, 10, 24, 30);
  grey.setColorAt(0, QColor(236, 236, 236));
  grey.setColorAt(0.45, QColor(192, 192, 192));
  grey.setColorAt(1, QColor(128, 128, 128));
  p.setPen(QPen(Qt::black, line));
  p.setBrush(grey);
  p.drawPath(body);

  // Two buttons over the front third.
  p.setPen(QPen(QColor(64, 64, 64), line));
  p.drawLine(QPointF(16, 8.8), QPointF(16, 17));
  QPainterPath seam(QPointF(6.8, 17.5));
  seam.cubicTo(11, 16, 21, 16, 25.2, 17.5);
  p.setBrush(Qt::NoBrush);
  p.drawPath(seam);
  p.setPen(QPen(Qt::white, line * 1.1, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9.5, 13.5), QPointF(11.5, 11));
  p.end();
  return image;
}

// Returns palette indices, with kIconTransparent marking the pixels that are not drawn.
QImage IconIndexed16() {
  // The standard 16-colour table in its usual order.
  const QList<QRgb> vga{qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  // Unmultiplied colours let a partly transparent edge pixel be matched by its real colour instead
  // of a darkened one.
  const QImage art = PaintIcon(32).convertToFormat(QImage::Format_ARGB32);
  QImage out(32, 32, QImage::Format_Indexed8);
  out.setColorTable(vga);
  for (int y = 0; y < 32; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(art.constScanLine(y));
    uchar* line = out.scanLine(y);
    for (int x = 0; x < 32; ++x) {
      if (qAlpha(in[x]) < 110) {
        line[x] = kIconTransparent;
        continue;
      }
      // Grey art maps onto the four greys of the table; anything else onto its nearest colour.
      int best = 0;
      // A negative value means no candidate yet, so the first permitted colour is taken whatever
      // its distance.
      long bestDistance = -1;
      for (int i = 0; i < vga.size(); ++i) {
        // That index is reserved as the marker; an opaque pixel given it would vanish from the
        // icon.
        if (i == kIconTransparent) continue;
        const long dr = qRed(in[x]) - qRed(vga[i]);
        const long dg = qGreen(in[x]) - qGreen(vga[i]);
        const long db = qBlue(in[x]) - qBlue(vga[i]);
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier table entry when two are equally far away.
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      line[x] = static_cast<uchar>(best);
    }
  }
  return out;
}

QImage PaintMascot() {
  QImage image = Blank(kPanelSize, kPanelSize, kTan);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  PaintFace(p, {Mouth::Frown, false});
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage PaintEmptyHole() {
  QImage image = Blank(kHoleSize, kHoleSize, kGreyTan);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const HoleGeometry g;
  PaintMound(p, g, kGreyTan, 5);
  PaintLip(p, g);
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage PaintFrame(int k) {
  // Frame 3 is the mole on its way back down and looks the same as frame 1.
  if (k == 3) k = 1;
  QImage image = Blank(kHoleSize, kHoleSize, kTan);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const HoleGeometry g;
  PaintMound(p, g, kTan, 5);
  // `top` has no value yet; every branch of the switch assigns the whole struct before it is used.
  MoleLook look;
  switch (k) {
    case 1:  // half out, eyes just over the rim
      look = {40, Eyes::Open, true, false, false, 1.0};
      break;
    case 2:  // fully up, paws on the rim
      look = {4, Eyes::Open, true, true, true, 1.0};
      break;
    default:  // sunk: only the crown shows in the opening
      // The crown at 49 is below the y = 48 where the clip narrows, so the mole can show only
      // inside the opening.
      look = {g.opening.y() + 1, Eyes::None, false, false, false, 1.0};
      break;
  }
  PaintMoleHead(p, g, look);
  // Comes after the head so that the mole seems to rise from behind the near rim.
  PaintLip(p, g);
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage PaintPunch() {
  QImage image = Blank(kHoleSize, kHoleSize, kGreyTan);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const HoleGeometry g;
  PaintMound(p, g, kGreyTan, 5);
  p.setPen(QPen(QColor(200, 60, 10), 1.0));
  // Drawn before the head so the burst stays behind it, with the outline pen set just above.
  PaintStar(p, QPointF(38, 26), 22, 10, 9, 0.15, QColor(255, 214, 40));
  // The crown is at 24 instead of the 4 of the raised mole, and the head is flattened to 0.72:
  // struck, and on its way down.
  PaintMoleHead(p, g, {24, Eyes::Crossed, true, true, false, 0.72});
  PaintLip(p, g);

  // A red boxing glove coming down from the upper right.
  p.save();
  // The glove is drawn upright around its own origin. Turning it 40 degrees clockwise then points
  // the cuff, which lies at negative y, to the upper right.
  p.translate(56, 20);
  p.rotate(40);
  p.setPen(QPen(QColor(90, 8, 10), 1.2));
  p.setBrush(QColor(250, 250, 245));
  p.drawRoundedRect(QRectF(-6, -24, 12, 9), 2, 2);  // cuff
  p.setBrush(Shade(QPointF(0, -4), 12, QColor(226, 34, 30), QColor(140, 10, 12)));
  p.drawEllipse(QPointF(0, -6), 9.5, 10);
  p.drawEllipse(QPointF(-8, -8), 4.2, 5);  // thumb
  p.setPen(QPen(QColor(255, 200, 190), 1.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(-3, -12), QPointF(1.5, -13.5));
  p.restore();
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage PaintPanelMain() {
  QImage image = Blank(kPanelSize, kPanelSize, kTan);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient glow(QPointF(70, 70), 100);
  glow.setColorAt(0, QColor(255, 240, 200));
  glow.setColorAt(1, kTan);
  // The glow covers the whole canvas and fades to kTan, the panel's usual ground, at 100 pixels
  // from its centre.
  p.fillRect(image.rect(), glow);
  PaintFace(p, {Mouth::Grin, false});
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage PaintPanelHit() {
  QImage image = Blank(kPanelSize, kPanelSize, QColor(210, 30, 36));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Rays of a comic burst behind the dazed face.
  for (int i = 0; i < 16; ++i) {
    const double a0 = 2 * kPi * i / 16;
    // Each ray takes half of its sixteenth of the circle, so the red ground shows between them as
    // rays of equal width.
    const double a1 = a0 + kPi / 16;
    QPolygonF ray;
    ray << QPointF(70, 70) << QPointF(70 + 120 * std::cos(a0), 70 + 120 * std::sin(a0))
        << QPointF(70 + 120 * std::cos(a1), 70 + 120 * std::sin(a1));
    p.setBrush(QColor(240, 80, 40));
    p.drawPolygon(ray);
  }
  p.setPen(QPen(QColor(160, 40, 0), 2));
  // Follows the rays and precedes the face, so the star lies between them.
  PaintStar(p, QPointF(70, 72), 68, 44, 14, 0.1, QColor(255, 216, 48));
  PaintFace(p, {Mouth::Wobble, true});
  p.setPen(QPen(QColor(120, 90, 0), 1));
  for (int i = 0; i < 3; ++i) {
    // Sets three small stars in an arc over the head, 0.7 radians apart; the middle one is centred
    // at (70, 24).
    const double a = -kPi / 2 + (i - 1) * 0.7;
    PaintStar(p, QPointF(70 + 54 * std::cos(a), 64 + 38 * std::sin(a) - 2), 7, 3, 5, i * 0.3, QColor(255, 250, 180));
  }
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace thump::assetgen
