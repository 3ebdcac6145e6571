/*
 * Paints the game's pictures from code alone: hole scenes, the mole's face, the ink-wash
 * background and the mouse icon. The public functions at the end create an image, open a painter
 * on it and call the helpers above, which leave their pen and brush behind but undo their own
 * transforms and clips. The head is drawn in head units and the painter's scale sets its size,
 * while hole scenes work in pixels. Layers are painted back to front, so the order of calls
 * decides what hides what. Irregularity comes from hashes and sines with fixed seeds, so equal
 * calls repeat the same shapes.
 */
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace thump::assets {
namespace {

constexpr double kPi = std::numbers::pi;

// One palette for the mole and its hole, so every picture shows the same character.
const QColor kGround(201, 185, 154);
const QColor kPanelTan(214, 190, 148);
const QColor kOutline(48, 29, 18);
const QColor kFurLight(176, 122, 76);
const QColor kFur(130, 84, 50);
const QColor kFurDark(84, 51, 29);
const QColor kMuzzle(214, 170, 124);
const QColor kNose(224, 36, 38);
const QColor kWhisker(38, 92, 226);
const QColor kMouth(196, 26, 34);
const QColor kPaw(232, 168, 150);
const QColor kEarthLight(232, 192, 108);
const QColor kEarth(198, 150, 66);
const QColor kEarthDark(138, 96, 42);

// Integer hash noise: fixed, so every build paints the same grain.
double Hash(std::uint32_t x) {
  // Unsigned multiplication wraps modulo 2^32, which the mixing relies on. The result runs from 0
  // to 1 with both ends included, and an input of 0 stays 0.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return static_cast<double>(x) / 4294967295.0;
}

double Hash2(int x, int y, std::uint32_t seed) {
  // Negative coordinates wrap to large unsigned values, which is well defined, so lattice cells
  // left of or above the origin get their own value too. Multiplication binds tighter than ^, so
  // the three products are formed first and then combined.
  return Hash(static_cast<std::uint32_t>(x) * 73856093U ^ static_cast<std::uint32_t>(y) * 19349663U ^ seed * 83492791U);
}

// Eases 0..1 onto 0..1 with a flat slope at both ends: 0.5 stays 0.5, 0.25 becomes 0.15625.
// Outside that range it does not level off, so callers clamp first or pass a fraction.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Blends the hashed values of the four surrounding lattice corners, first along x and then along
// y. The result stays within 0..1 and is continuous across cell borders.
double ValueNoise(double x, double y, std::uint32_t seed) {
  // Floor, not a plain cast, because a cast rounds towards zero: x = -0.25 must fall in cell -1
  // with fraction 0.75, otherwise the noise would fold around the axis.
  const int xi = static_cast<int>(std::floor(x));
  const int yi = static_cast<int>(std::floor(y));
  const double fx = Smooth(x - xi);
  const double fy = Smooth(y - yi);
  const double a = Hash2(xi, yi, seed), b = Hash2(xi + 1, yi, seed);
  const double c = Hash2(xi, yi + 1, seed), d = Hash2(xi + 1, yi + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Adds layers of value noise, each about twice as fine and half as strong as the one before.
// Dividing by the summed weights (0.875 for three octaves) brings the total back to 0..1. It needs
// at least one octave, or the division is 0 / 0.
double Fbm(double x, double y, std::uint32_t seed, int octaves = 5) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 17);
    norm += amp;
    // A factor slightly off 2 keeps the lattice lines of successive octaves from falling on top of
    // each other, which would show as a grid.
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

// t = 0 gives a and t = 1 gives b. Nothing is clamped, so t has to stay within 0..1, and the
// result is opaque whatever alpha the inputs had.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QColor WithAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

QImage Canvas(int w, int h, const QColor& fill) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

void Prepare(QPainter& p) { p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform); }

// ---------------------------------------------------------------------------------------------
// The mole, in head units: the head is one unit wide, centred on the origin.

QPainterPath EggPath() {
  // The outline starts at the crown and runs clockwise, from y = -0.62 to the chin at 0.56 and
  // from x = -0.5 to 0.5. The bump, tufts and fur strokes are placed by hand against these
  // numbers, so a change of shape means moving them too.
  QPainterPath egg;
  egg.moveTo(0, -0.62);
  egg.cubicTo(0.31, -0.62, 0.5, -0.31, 0.5, 0.07);
  egg.cubicTo(0.5, 0.4, 0.29, 0.56, 0, 0.56);
  egg.cubicTo(-0.29, 0.56, -0.5, 0.4, -0.5, 0.07);
  egg.cubicTo(-0.5, -0.31, -0.31, -0.62, 0, -0.62);
  egg.closeSubpath();
  return egg;
}

enum class Eyes { Shades, PeekOverShades, Dazed, Squeezed };
enum class Mouth { Frown, Ouch };

// What varies between one drawn head and another. The defaults give the unhurt face of the side
// panel; the hole scenes and the hurt face override single fields.
struct Face {
  Eyes eyes = Eyes::Shades;
  Mouth mouth = Mouth::Frown;
  bool bump = false;
  bool bodyBelow = false;  // the neck goes on down into the hole
  // Width is multiplied by this and height divided by it, so the head keeps its area: at 1.12 a
  // 44-pixel unit becomes about 49.3 wide and 39.3 high. It must not be 0.
  double squash = 1.0;      // under the glove
};

// Widths are in the painter's current units and grow with its scale, which is why callers working
// in scaled coordinates divide a pixel width by the scale.
QPen Line(const QColor& c, double width) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QPainterPath LensPath(double cx, double cy, double w, double h) {
  QPainterPath lens;
  lens.moveTo(cx - w / 2, cy - h / 2);
  lens.lineTo(cx + w / 2, cy - h / 2);
  lens.cubicTo(cx + w / 2, cy + h * 0.35, cx + w * 0.25, cy + h / 2, cx, cy + h / 2);
  lens.cubicTo(cx - w * 0.3, cy + h / 2, cx - w / 2, cy + h * 0.3, cx - w / 2, cy - h / 2);
  lens.closeSubpath();
  return lens;
}

// Centres the pair on x = 0 at height y. The lenses follow scale but the arms end at a fixed 0.47,
// the side of the head, so the callers pass 1.0 and resize through the painter instead.
void DrawShades(QPainter& p, double y, double scale, double outline) {
  const double w = 0.34 * scale;
  const double h = 0.2 * scale;
  const double dx = 0.19 * scale;
  p.setPen(Line(QColor(10, 10, 12), outline * 1.4));
  p.setBrush(Qt::NoBrush);
  // Arms and bridge.
  p.drawLine(QPointF(-dx - w / 2, y - h * 0.4), QPointF(-0.47, y - h * 0.55));
  p.drawLine(QPointF(dx + w / 2, y - h * 0.4), QPointF(0.47, y - h * 0.55));
  QPainterPath bridge;
  // The bridge starts 0.01 inside each lens. The lenses are filled afterwards and cover its ends,
  // as they do with the arms.
  bridge.moveTo(-dx + w / 2 - 0.01, y - h * 0.3);
  bridge.quadTo(0, y - h * 0.75, dx - w / 2 + 0.01, y - h * 0.3);
  p.drawPath(bridge);
  for (int side : {-1, 1}) {
    const QPainterPath lens = LensPath(side * dx, y, w, h);
    QLinearGradient shine(0, y - h / 2, 0, y + h / 2);
    shine.setColorAt(0, QColor(78, 80, 96));
    shine.setColorAt(0.45, QColor(26, 26, 32));
    shine.setColorAt(1, QColor(6, 6, 8));
    p.setPen(Line(QColor(8, 8, 10), outline));
    p.setBrush(shine);
    p.drawPath(lens);
    // A glint across the upper corner of each lens.
    p.save();
    // Intersecting keeps the clip that is already set. In a hole scene that clip cuts the mole off
    // at the earth, and replacing it would let a glint show where the lens itself is hidden.
    p.setClipPath(lens, Qt::IntersectClip);
    p.setPen(Line(QColor(255, 255, 255, 200), 0.045 * scale));
    p.drawLine(QPointF(side * dx - w * 0.32, y + h * 0.1), QPointF(side * dx - w * 0.05, y - h * 0.45));
    p.setPen(Line(QColor(255, 255, 255, 120), 0.02 * scale));
    p.drawLine(QPointF(side * dx - w * 0.08, y + h * 0.2), QPointF(side * dx + w * 0.12, y - h * 0.35));
    p.restore();
  }
}

// lookX shifts pupil and highlight together, so the same value for both eyes gives a common gaze;
// positive looks to the right. The pupil is not clipped, so the shift has to stay small enough to
// keep it on the white.
void DrawOpenEye(QPainter& p, double x, double y, double outline, double lookX) {
  p.setPen(Line(kOutline, outline));
  p.setBrush(QColor(252, 250, 244));
  p.drawEllipse(QPointF(x, y), 0.095, 0.115);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(16, 12, 10));
  p.drawEllipse(QPointF(x + lookX, y + 0.02), 0.055, 0.07);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(x + lookX - 0.02, y - 0.005), 0.02, 0.022);
}

void DrawSpiralEye(QPainter& p, double x, double y, double outline) {
  p.setPen(Line(kOutline, outline));
  p.setBrush(QColor(252, 250, 244));
  p.drawEllipse(QPointF(x, y), 0.1, 0.11);
  QPainterPath spiral;
  for (int i = 0; i <= 60; ++i) {
    // Sixty steps of 0.32 radians make 19.2 in all, a little over three turns, while the radius
    // grows evenly to 0.085 and so stays inside the white of 0.1 by 0.11.
    const double a = i * 0.32;
    const double r = 0.085 * i / 60.0;
    const QPointF pt(x + r * std::cos(a), y + r * std::sin(a));
    if (i == 0) spiral.moveTo(pt);
    else spiral.lineTo(pt);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(Line(QColor(20, 14, 10), outline * 0.9));
  p.drawPath(spiral);
}

// The tip of the wedge points towards +x for side 1 and towards -x for side -1. The left eye is
// drawn with 1 and the right one with -1, so both tips point at the nose.
void DrawSqueezedEye(QPainter& p, double x, double y, int side, double outline) {
  p.setPen(Line(QColor(20, 12, 8), outline * 1.5));
  p.setBrush(Qt::NoBrush);
  QPainterPath v;
  v.moveTo(x - side * 0.08, y - 0.07);
  v.lineTo(x + side * 0.06, y);
  v.lineTo(x - side * 0.08, y + 0.07);
  p.drawPath(v);
}

void DrawNose(QPainter& p, double y, double outline) {
  QRadialGradient g(QPointF(-0.035, y - 0.035), 0.14);
  g.setColorAt(0, QColor(255, 150, 140));
  g.setColorAt(0.45, kNose);
  g.setColorAt(1, QColor(150, 14, 20));
  p.setPen(Line(QColor(100, 10, 12), outline));
  p.setBrush(g);
  p.drawEllipse(QPointF(0, y), 0.115, 0.088);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 210));
  p.drawEllipse(QPointF(-0.04, y - 0.03), 0.03, 0.02);
}

void DrawWhiskers(QPainter& p, double y, double outline) {
  p.setPen(Line(kWhisker, std::max(outline * 0.8, 0.018)));
  p.setBrush(Qt::NoBrush);
  // A row gives the root's height offset, the tip's x on the left side and the tip's height
  // offset. The sign flip below mirrors it: -0.58 stays -0.58 for side -1 and becomes 0.58 for
  // side 1.
  const double rows[3][4] = {{-0.01, -0.58, -0.09, 0}, {0.045, -0.63, 0.05, 0}, {0.1, -0.57, 0.19, 0}};
  for (int side : {-1, 1}) {
    for (const auto& r : rows) {
      QPainterPath w;
      const QPointF from(side * 0.14, y + r[0]);
      const QPointF to(-side * r[1], y + r[2]);
      w.moveTo(from);
      w.quadTo(QPointF((from.x() + to.x()) / 2, (from.y() + to.y()) / 2 - 0.03), to);
      p.drawPath(w);
    }
  }
}

void DrawMouth(QPainter& p, Mouth mouth, double y, double outline) {
  if (mouth == Mouth::Frown) {
    QPainterPath m;
    m.moveTo(-0.13, y + 0.045);
    // The control points lie above the ends, since y grows downwards, and so the middle arches up
    // into a frown. The same curve is stroked twice, wide and dark and then narrower in red, which
    // leaves a dark edge around the lips.
    m.cubicTo(-0.07, y - 0.035, 0.07, y - 0.035, 0.13, y + 0.045);
    p.setPen(Line(QColor(110, 12, 16), outline * 2.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(m);
    p.setPen(Line(kMouth, outline * 1.5));
    p.drawPath(m);
    return;
  }
  // A wailing open mouth with a tongue.
  QPainterPath m;
  m.moveTo(-0.12, y + 0.02);
  m.cubicTo(-0.1, y - 0.06, 0.1, y - 0.06, 0.12, y + 0.02);
  m.cubicTo(0.1, y + 0.11, -0.1, y + 0.11, -0.12, y + 0.02);
  m.closeSubpath();
  p.setPen(Line(kMouth, outline * 1.3));
  p.setBrush(QColor(90, 10, 18));
  p.drawPath(m);
  p.save();
  // The tongue's ellipse reaches below the lower lip and is cut to the mouth here. The restore
  // afterwards brings back the outer clip.
  p.setClipPath(m, Qt::IntersectClip);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 110, 120));
  p.drawEllipse(QPointF(0.01, y + 0.085), 0.075, 0.045);
  p.restore();
}

void DrawBump(QPainter& p, double outline) {
  QRadialGradient g(QPointF(-0.02, -0.7), 0.14);
  g.setColorAt(0, QColor(255, 170, 160));
  g.setColorAt(0.6, QColor(214, 96, 86));
  g.setColorAt(1, QColor(160, 70, 52));
  p.setPen(Line(kOutline, outline));
  p.setBrush(g);
  QPainterPath bump;
  // The flat base sits at -0.585, slightly below the egg's edge at that width, so the head painted
  // over it hides the seam.
  bump.moveTo(-0.13, -0.585);
  bump.cubicTo(-0.13, -0.76, 0.13, -0.76, 0.13, -0.585);
  bump.closeSubpath();
  p.drawPath(bump);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 190));
  p.drawEllipse(QPointF(-0.045, -0.675), 0.03, 0.02);
}

/// The mole's head, with the painter already scaled to head units; `scale` is pixels per unit.
void DrawHead(QPainter& p, const Face& face, double scale) {
  // The outline is 1.3 pixels wide but never under 0.022 units. At 44 pixels per unit the first
  // rule wins with about 0.03 units; at 96 the second does, giving about 2.1 pixels.
  const double outline = std::max(1.3 / scale, 0.022);
  const QPainterPath egg = EggPath();
  if (face.bodyBelow) {
    // The neck and shoulders that vanish into the hole.
    QPainterPath body;
    // The block runs from the middle of the head down to y = 1.0. With the head fully up at 35.5
    // the chin ends near pixel 60 while the hole reaches 64.5, and this fills the gap.
    body.addRoundedRect(QRectF(-0.46, 0.0, 0.92, 1.0), 0.2, 0.2);
    QLinearGradient shade(-0.46, 0, 0.46, 0);
    shade.setColorAt(0, kFur);
    shade.setColorAt(1, kFurDark);
    p.setPen(Line(kOutline, outline));
    p.setBrush(shade);
    p.drawPath(body);
  }
  // Before the egg, so that the bump seems to grow from behind the crown.
  if (face.bump) DrawBump(p, outline);
  QRadialGradient fur(QPointF(-0.16, -0.3), 0.82);
  fur.setColorAt(0, kFurLight);
  fur.setColorAt(0.5, kFur);
  fur.setColorAt(1, kFurDark);
  p.setPen(Line(kOutline, outline * 1.2));
  p.setBrush(fur);
  p.drawPath(egg);

  p.save();
  // Sheen, fur strokes and muzzle are cut to the egg, within whatever clip the caller has set. The
  // features drawn after the restore may reach past the head, as the whiskers do.
  p.setClipPath(egg, Qt::IntersectClip);
  // A soft rim of light on the left, the fur's sheen.
  p.setPen(Line(QColor(255, 220, 170, 70), 0.05));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so this
  // runs from 120 to 190 degrees, along the upper left.
  p.drawArc(QRectF(-0.44, -0.56, 0.84, 1.0), 120 * 16, 70 * 16);
  // Short strokes of fur around the edge, only where they can be seen.
  if (scale > 60) {
    p.setPen(Line(WithAlpha(kFurDark.darker(130), 90), 0.012));
    for (int i = 0; i < 44; ++i) {
      const double a = 2 * kPi * i / 44 + 0.05 * std::sin(i * 2.3);
      const double r = 0.9 + 0.05 * std::sin(i * 1.7);
      const QPointF at(0.46 * r * std::cos(a), 0.02 + 0.56 * r * std::sin(a));
      // A small negative multiple of the point leads back towards the origin, so each stroke lies
      // along the fur from the edge inwards.
      const QPointF inward = at * -0.09;
      p.drawLine(at, at + inward + QPointF(0.015 * std::sin(i * 0.9), 0));
    }
  }
  // The pale muzzle.
  QRadialGradient muzzle(QPointF(-0.03, 0.2), 0.33);
  muzzle.setColorAt(0, kMuzzle.lighter(108));
  muzzle.setColorAt(0.75, kMuzzle);
  muzzle.setColorAt(1, Mix(kMuzzle, kFur, 0.45));
  p.setPen(Qt::NoPen);
  p.setBrush(muzzle);
  p.drawEllipse(QPointF(0, 0.26), 0.3, 0.23);
  p.restore();

  // Three tufts of hair on the crown.
  if (!face.bump) {
    p.setPen(Line(kOutline, outline * 1.1));
    p.setBrush(Qt::NoBrush);
    QPainterPath tuft;
    tuft.moveTo(-0.04, -0.6);
    tuft.quadTo(-0.09, -0.7, -0.13, -0.71);
    tuft.moveTo(0.0, -0.61);
    tuft.quadTo(0.01, -0.72, 0.05, -0.76);
    tuft.moveTo(0.04, -0.6);
    tuft.quadTo(0.1, -0.67, 0.15, -0.67);
    p.drawPath(tuft);
  }

  const double noseY = 0.1;
  switch (face.eyes) {
    case Eyes::Shades:
      DrawShades(p, -0.15, 1.0, outline);
      break;
    case Eyes::PeekOverShades:
      DrawOpenEye(p, -0.135, -0.3, outline, 0.02);
      DrawOpenEye(p, 0.135, -0.3, outline, 0.02);
      // One brow up: the cheek of it.
      p.setPen(Line(kOutline, outline * 1.6));
      p.drawLine(QPointF(-0.22, -0.46), QPointF(-0.07, -0.43));
      p.drawLine(QPointF(0.07, -0.47), QPointF(0.22, -0.52));
      p.save();
      // Lowers and flattens the shades so the eyes look out over them: the whites end at -0.3 +
      // 0.115 = -0.185, and the lens tops start at -0.085 - 0.1 * 0.75 = -0.16.
      p.translate(0, -0.085);
      p.scale(0.85, 0.75);
      DrawShades(p, 0.0, 1.0, outline);
      p.restore();
      break;
    case Eyes::Dazed:
      DrawSpiralEye(p, -0.135, -0.2, outline);
      DrawSpiralEye(p, 0.135, -0.2, outline);
      break;
    case Eyes::Squeezed:
      DrawSqueezedEye(p, -0.14, -0.2, 1, outline);
      DrawSqueezedEye(p, 0.14, -0.2, -1, outline);
      break;
  }
  // Whiskers first, so the nose covers what lies near their roots, then the mouth below.
  DrawWhiskers(p, noseY + 0.07, outline);
  DrawNose(p, noseY, outline);
  DrawMouth(p, face.mouth, 0.35, outline);
}

// ---------------------------------------------------------------------------------------------
// The hole: a ring of yellow-brown earth seen from a little above.

constexpr double kHoleX = 40, kHoleY = 55, kHoleRx = 23.5, kHoleRy = 9.5;
// With lumps of up to 6 percent the mound reaches at most 40 + 37.5 * 1.06 = 79.75 to the right
// and 57.5 + 18.5 * 1.06 = 77.1 down, which just fits an 80-pixel picture.
constexpr double kMoundX = 40, kMoundY = 57.5, kMoundRx = 37.5, kMoundRy = 18.5;

// grow is added to both radii in pixels. Clips use a slightly larger ellipse than the painted
// mouth, so no thin line of background is left along its edge.
QPainterPath HoleEllipse(double grow = 0) {
  QPainterPath e;
  e.addEllipse(QPointF(kHoleX, kHoleY), kHoleRx + grow, kHoleRy + grow);
  return e;
}

QPainterPath MoundOutline() {
  // An ellipse with a lumpy edge, so it reads as heaped earth.
  QPainterPath m;
  const int n = 40;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * kPi * i / n;
    // Whole multiples of the angle make the lumps meet again after a full turn. The outline
    // depends on nothing else, so the mound and its front rim get exactly the same edge.
    const double lump = 1 + 0.035 * std::sin(7 * a + 0.6) + 0.025 * std::sin(13 * a + 1.9);
    const QPointF pt(kMoundX + kMoundRx * lump * std::cos(a), kMoundY + kMoundRy * lump * std::sin(a));
    if (i == 0) m.moveTo(pt);
    else m.lineTo(pt);
  }
  m.closeSubpath();
  return m;
}

QBrush EarthBrush() {
  // The gradient sits at fixed picture coordinates, not relative to the shape being filled. That
  // is why the front rim, painted later with the same brush, blends into the mound without a
  // visible seam.
  QRadialGradient g(QPointF(32, 44), 46);
  g.setColorAt(0, kEarthLight);
  g.setColorAt(0.45, kEarth);
  g.setColorAt(1, kEarthDark);
  return g;
}

void PaintGround(QPainter& p, int w, int h, std::uint32_t seed) {
  p.fillRect(QRect(0, 0, w, h), kGround);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 70; ++i) {
    // Each speck uses three consecutive hash inputs, for x, y and shade, and the step of 3 keeps
    // specks from sharing any. About six in ten come out dark.
    const double x = Hash(seed + i * 3) * w;
    const double y = Hash(seed + i * 3 + 1) * h;
    const bool dark = Hash(seed + i * 3 + 2) < 0.6;
    p.setBrush(dark ? WithAlpha(kGround.darker(118), 150) : WithAlpha(kGround.lighter(110), 160));
    p.drawEllipse(QPointF(x, y), 0.7, 0.55);
  }
}

// The same seed gives the same clods. The mound and the front rim both pass 900, so the clods
// repainted on the rim land on those already there; changing one seed alone would break the match.
void PaintClods(QPainter& p, std::uint32_t seed) {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 46; ++i) {
    const double a = 2 * kPi * Hash(seed + i * 5);
    // Distances between 0.62 and 0.95 of the mound's radii put the clods on the ring of earth
    // around the hole. The dark ellipse goes down first and the light one up and to the left, as
    // if lit from there.
    const double r = 0.62 + 0.33 * Hash(seed + i * 5 + 1);
    const double x = kMoundX + kMoundRx * r * std::cos(a);
    const double y = kMoundY + kMoundRy * r * std::sin(a);
    const double s = 0.6 + 0.9 * Hash(seed + i * 5 + 2);
    p.setBrush(WithAlpha(kEarthDark.darker(115), 170));
    p.drawEllipse(QPointF(x + 0.3, y + 0.4), s, s * 0.75);
    p.setBrush(WithAlpha(kEarthLight.lighter(106), 200));
    p.drawEllipse(QPointF(x - 0.2, y - 0.25), s * 0.7, s * 0.5);
  }
}

void PaintMound(QPainter& p) {
  // Its shadow on the ground.
  p.setPen(Qt::NoPen);
  // Four faint ellipses, each smaller than the last, add up to a shadow that is darkest in the
  // middle and fades outwards.
  for (int i = 0; i < 4; ++i) {
    p.setBrush(WithAlpha(QColor(90, 70, 40), 24));
    p.drawEllipse(QPointF(kMoundX + 2.5, kMoundY + 4), kMoundRx + 2 - i * 1.2, kMoundRy - i * 1.0);
  }
  p.setPen(Line(WithAlpha(kEarthDark.darker(140), 220), 1.1));
  p.setBrush(EarthBrush());
  p.drawPath(MoundOutline());
  PaintClods(p, 900);
}

void PaintHoleMouth(QPainter& p) {
  QLinearGradient dark(0, kHoleY - kHoleRy, 0, kHoleY + kHoleRy);
  dark.setColorAt(0, QColor(74, 48, 26));
  dark.setColorAt(0.35, QColor(34, 20, 10));
  dark.setColorAt(1, QColor(8, 4, 2));
  p.setPen(Line(WithAlpha(kEarthDark.darker(150), 230), 1.0));
  p.setBrush(dark);
  p.drawPath(HoleEllipse());
}

// The near side of the mound, painted over whatever rises from the hole.
void PaintFrontRim(QPainter& p) {
  QPainterPath lower;
  lower.addRect(QRectF(0, kHoleY, kHoleSize, kHoleSize));
  // The half of the mound below the hole's centre line, with the opening cut out. Painted after
  // the mole, it hides what hangs below the near edge.
  const QPainterPath rim = MoundOutline().intersected(lower).subtracted(HoleEllipse());
  p.setPen(Qt::NoPen);
  p.setBrush(EarthBrush());
  p.drawPath(rim);
  p.save();
  // The clods keep 1.2 pixels away from the opening, which leaves the lip clear. The save and
  // restore around this matter, since the clip would otherwise cut off the arcs below.
  p.setClipPath(rim.subtracted(HoleEllipse(1.2)));
  PaintClods(p, 900);
  p.restore();
  // The lit lip of the hole.
  p.setBrush(Qt::NoBrush);
  p.setPen(Line(WithAlpha(kEarthDark.darker(150), 230), 1.0));
  // From 180 degrees over 180 more is the lower half of the ellipse, the edge nearest the viewer.
  // The lighter arc is shorter and sits a little lower.
  p.drawArc(QRectF(kHoleX - kHoleRx, kHoleY - kHoleRy, 2 * kHoleRx, 2 * kHoleRy), 180 * 16, 180 * 16);
  p.setPen(Line(WithAlpha(kEarthLight.lighter(112), 230), 1.2));
  p.drawArc(QRectF(kHoleX - kHoleRx + 1, kHoleY - kHoleRy + 1.4, 2 * kHoleRx - 2, 2 * kHoleRy), 200 * 16, 140 * 16);
}

QImage HoleWith(const std::function<void(QPainter&)>& mole, const std::function<void(QPainter&)>& front = {},
                double shadow = 1.0) {
  // Layers go from back to front: ground, mound, dark opening, mole, shade inside the hole, front
  // rim, and then whatever front draws over it all. Both callbacks draw in picture pixels, and an
  // empty one is skipped, which is how the bare hole is made.
  QImage image = Canvas(kHoleSize, kHoleSize, kGround);
  QPainter p(&image);
  Prepare(p);
  PaintGround(p, kHoleSize, kHoleSize, 77);
  PaintMound(p);
  PaintHoleMouth(p);
  if (mole) {
    p.save();
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, kHoleSize, kHoleY));
    // The mole may show anywhere above the hole's centre line, and below it only inside the
    // opening. The neck can thus run on past the hole without appearing on the earth in front.
    clip = clip.united(HoleEllipse(0.6));
    p.setClipPath(clip);
    mole(p);
    // Deeper in the hole, deeper in shadow.
    p.setClipPath(HoleEllipse(0.6));
    QLinearGradient shade(0, kHoleY - kHoleRy, 0, kHoleY + kHoleRy);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    // shadow scales both alphas: 0.55 turns 60 and 200 into 33 and 110. Above 1.275 the second
    // would pass 255, the highest alpha there is.
    shade.setColorAt(0.45, QColor(10, 5, 0, static_cast<int>(60 * shadow)));
    shade.setColorAt(1, QColor(10, 5, 0, static_cast<int>(200 * shadow)));
    p.fillRect(QRectF(0, 0, kHoleSize, kHoleSize), shade);
    p.restore();
  }
  PaintFrontRim(p);
  if (front) front(p);
  // The painter has to finish before the image is read for the conversion. The result has no alpha
  // channel, and the ground has filled the whole canvas by then.
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

// Pixels per head unit in the hole scenes. The heights passed to MoleAt were chosen for this size,
// so the two change together.
constexpr double kHeadWidth = 44;

void MoleAt(QPainter& p, double centreY, const Face& face) {
  p.save();
  p.translate(kHoleX, centreY);
  p.scale(kHeadWidth * face.squash, kHeadWidth / face.squash);
  DrawHead(p, face, kHeadWidth);
  p.restore();
}

// Draws one paw in pixels around (x, y); side is -1 for the left and 1 for the right, and tilts
// the two in opposite directions. Callers draw paws in the front layer so that they rest on the
// rim.
void Paw(QPainter& p, double x, double y, int side) {
  p.save();
  p.translate(x, y);
  p.rotate(side * 12);
  QPainterPath paw;
  paw.addEllipse(QPointF(0, 0), 6.2, 3.8);
  p.setPen(Line(kOutline, 1.0));
  QRadialGradient g(QPointF(-1.5, -1.5), 7);
  g.setColorAt(0, kPaw.lighter(110));
  g.setColorAt(1, kPaw.darker(118));
  p.setBrush(g);
  p.drawPath(paw);
  p.setPen(Line(QColor(250, 244, 230), 1.0));
  for (int c = -1; c <= 1; ++c) p.drawLine(QPointF(c * 2.6, 2.2), QPointF(c * 2.9, 4.6));
  p.restore();
}

// ---------------------------------------------------------------------------------------------
// Bits of comic drawing.

QPainterPath StarPath(QPointF c, double outer, double inner, int points, double turn = 0) {
  QPainterPath s;
  for (int i = 0; i < 2 * points; ++i) {
    // Corners alternate between the outer and inner radius, so five points make ten corners 36
    // degrees apart. Subtracting a quarter turn puts the first tip straight up when turn is 0.
    const double a = turn + kPi * i / points - kPi / 2;
    const double r = i % 2 ? inner : outer;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) s.moveTo(pt);
    else s.lineTo(pt);
  }
  s.closeSubpath();
  return s;
}

void Star(QPainter& p, QPointF c, double r, double turn, double outline) {
  p.setPen(Line(QColor(150, 90, 0), outline));
  QRadialGradient g(c, r);
  g.setColorAt(0, QColor(255, 252, 200));
  g.setColorAt(1, QColor(255, 200, 20));
  p.setBrush(g);
  p.drawPath(StarPath(c, r, r * 0.45, 5, turn));
}

void Burst(QPainter& p, QPointF c, double r, double outline) {
  p.setPen(Line(QColor(200, 90, 0), outline));
  p.setBrush(QColor(255, 214, 40));
  // Two nine-pointed stars share a centre; the pale inner one has 0.6 of the radius and is turned
  // a little further, so its tips do not line up with the yellow ones.
  p.drawPath(StarPath(c, r, r * 0.55, 9, 0.2));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 236));
  p.drawPath(StarPath(c, r * 0.6, r * 0.32, 9, 0.45));
}

// Drawn in glove units with the fist towards -x and the cuff towards +x. Qt turns clockwise for
// positive angles, so -28 lifts the cuff and the blow comes down from the upper right.
void Glove(QPainter& p, QPointF at, double size, double angle) {
  p.save();
  p.translate(at);
  p.rotate(angle);
  p.scale(size, size);
  // Cancels the scale, so the outline is 1.1 pixels at any size. The fist and thumb reuse the pen
  // set for the cuff.
  const double o = 1.1 / size;
  // The cuff, trailing back up the arm.
  QPainterPath cuff;
  cuff.addRoundedRect(QRectF(0.55, -0.42, 0.5, 0.84), 0.12, 0.12);
  p.setPen(Line(QColor(60, 10, 10), o));
  QLinearGradient cuffShade(0, -0.42, 0, 0.42);
  cuffShade.setColorAt(0, QColor(255, 255, 255));
  cuffShade.setColorAt(1, QColor(200, 200, 206));
  p.setBrush(cuffShade);
  p.drawPath(cuff);
  // The fist, knuckles first.
  QPainterPath fist;
  fist.moveTo(0.62, -0.5);
  fist.cubicTo(0.2, -0.78, -0.6, -0.7, -0.62, -0.05);
  fist.cubicTo(-0.64, 0.5, -0.1, 0.7, 0.62, 0.5);
  fist.closeSubpath();
  QRadialGradient red(QPointF(-0.2, -0.35), 1.0);
  red.setColorAt(0, QColor(255, 120, 110));
  red.setColorAt(0.4, QColor(222, 30, 34));
  red.setColorAt(1, QColor(130, 8, 14));
  p.setBrush(red);
  p.drawPath(fist);
  // The thumb along its side.
  QPainterPath thumb;
  thumb.moveTo(0.5, 0.15);
  thumb.cubicTo(0.1, 0.05, -0.15, 0.2, -0.1, 0.42);
  p.setBrush(Qt::NoBrush);
  p.drawPath(thumb);
  p.setPen(Line(QColor(255, 255, 255, 200), 0.07));
  p.drawLine(QPointF(-0.3, -0.48), QPointF(0.1, -0.56));
  p.restore();
}

// dir should have a length of about 1, because length and spacing are multiplied by it directly.
// The two outer lines start further along than the middle one: 3.2 pixels further for a spacing of
// 4.
void SpeedLines(QPainter& p, QPointF from, QPointF dir, double length, double spacing, double width) {
  p.setPen(Line(QColor(255, 255, 255, 220), width));
  const QPointF normal(-dir.y(), dir.x());
  for (int i = -1; i <= 1; ++i) {
    const QPointF start = from + normal * (i * spacing) + dir * (std::abs(i) * spacing * 0.8);
    p.drawLine(start, start + dir * length);
  }
}

// ---------------------------------------------------------------------------------------------
// Ink on paper.

QPainterPath Bezier(QPointF a, QPointF b, QPointF c, QPointF d) {
  QPainterPath path(a);
  path.cubicTo(b, c, d);
  return path;
}

// A stroke of a half-dry brush: many bristles, each breaking up as the ink runs out.
void DryBrush(QPainter& p, const QPainterPath& path, double startWidth, double endWidth, double dryness,
              std::uint32_t seed, int alpha) {
  // Samples lie about 0.8 pixels apart and the bristle count follows the starting width: a width
  // of 14 gives 22 bristles, while one of 3 or less gives the minimum of 5. The minimum of two
  // steps keeps very short paths from dividing by zero.
  const double length = path.length();
  const int steps = std::max(2, static_cast<int>(length / 0.8));
  const int bristles = std::max(5, static_cast<int>(startWidth * 1.6));
  for (int b = 0; b < bristles; ++b) {
    // Places the bristle across the stroke, from nearly -0.5 to nearly 0.5; edge is its distance
    // from the middle, growing towards 1 at the rim.
    const double across = (b + 0.5) / bristles - 0.5;
    const double edge = std::abs(across) * 2;
    QPointF previous;
    bool down = false;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      // Equal steps of a Bezier's parameter are not equal distances, so the length is converted
      // first. Otherwise the samples would crowd together where the curve runs slowly.
      const double pct = path.percentAtLength(t * length);
      const QPointF pt = path.pointAtPercent(pct);
      const double angle = path.angleAtPercent(pct) * kPi / 180;
      // Qt measures the angle counter-clockwise although y grows downwards, so the path runs along
      // (cos, -sin) and (sin, cos) is at right angles to it.
      const QPointF normal(std::sin(angle), std::cos(angle));
      const double width = startWidth + (endWidth - startWidth) * t;
      const QPointF at = pt + normal * (across * width);
      const double gap = ValueNoise(t * length * 0.35, b * 3.7, seed);
      // The threshold rises along the stroke and towards its rim, so the ink breaks up there
      // first. With dryness 0.32 the middle starts at 0.112 and ends at 0.4, and the outermost
      // bristles need up to 0.25 more.
      const bool inked = gap > dryness * (0.35 + 0.9 * t) + 0.25 * edge;
      if (inked && down) {
        const int a = static_cast<int>(alpha * (0.55 + 0.45 * Hash2(i, b, seed)) * (1 - 0.35 * edge));
        // Bristles thin out as the stroke tapers, but not below 0.9 pixels. They are slightly
        // wider than their share of the stroke, so neighbours overlap where the ink holds.
        p.setPen(Line(QColor(18, 17, 16, a), std::max(0.9, width / bristles * 1.6)));
        p.drawLine(previous, at);
      }
      // Updated in dry gaps as well, so a stroke that resumes starts from the sample just before
      // it and no line bridges the gap.
      previous = at;
      down = true;
    }
  }
}

// Units are multiples of size with the feet at the origin, so the bird stands upwards in negative
// y, about one unit tall, and faces left. The tail goes down first, then body, wing, beak and eye,
// with legs and toes last.
void Crow(QPainter& p, QPointF feet, double size) {
  p.save();
  p.translate(feet);
  p.scale(size, size);
  const QColor ink(12, 12, 14);
  p.setPen(Qt::NoPen);
  // The long tail, hanging down behind the branch.
  QPainterPath tail;
  tail.moveTo(0.14, -0.3);
  tail.cubicTo(0.3, -0.1, 0.42, 0.12, 0.5, 0.36);
  tail.cubicTo(0.54, 0.4, 0.5, 0.44, 0.44, 0.42);
  tail.cubicTo(0.34, 0.2, 0.16, 0.0, 0.02, -0.14);
  tail.closeSubpath();
  p.setBrush(QColor(22, 22, 24));
  p.drawPath(tail);
  // Head, breast and back in one wet mass of ink.
  QPainterPath body;
  body.moveTo(-0.58, -0.84);
  body.cubicTo(-0.6, -0.98, -0.42, -1.04, -0.32, -0.98);
  body.cubicTo(-0.2, -0.92, -0.04, -0.86, 0.1, -0.7);
  body.cubicTo(0.22, -0.56, 0.26, -0.38, 0.18, -0.24);
  body.cubicTo(0.1, -0.1, -0.06, -0.04, -0.18, -0.06);
  body.cubicTo(-0.36, -0.1, -0.46, -0.3, -0.48, -0.52);
  body.cubicTo(-0.5, -0.66, -0.56, -0.74, -0.58, -0.84);
  body.closeSubpath();
  QRadialGradient wet(QPointF(-0.12, -0.55), 0.55);
  wet.setColorAt(0, QColor(40, 40, 44));
  wet.setColorAt(0.6, ink);
  wet.setColorAt(1, QColor(4, 4, 6));
  p.setBrush(wet);
  p.drawPath(body);
  // The folded wing: a shade lighter, its flight feathers fanning past the tail's root.
  QPainterPath wing;
  wing.moveTo(-0.3, -0.8);
  wing.cubicTo(-0.08, -0.8, 0.12, -0.62, 0.2, -0.44);
  wing.lineTo(0.34, -0.2);
  wing.lineTo(0.27, -0.22);
  wing.lineTo(0.31, -0.12);
  wing.lineTo(0.22, -0.16);
  wing.lineTo(0.22, -0.06);
  wing.cubicTo(0.04, -0.2, -0.22, -0.36, -0.32, -0.56);
  wing.cubicTo(-0.36, -0.66, -0.36, -0.76, -0.3, -0.8);
  wing.closeSubpath();
  QLinearGradient sheen(-0.3, -0.8, 0.3, -0.1);
  sheen.setColorAt(0, QColor(58, 58, 64));
  sheen.setColorAt(1, QColor(20, 20, 24));
  p.setBrush(sheen);
  p.drawPath(wing);
  // Dry strokes along the feathers.
  p.setPen(Line(QColor(110, 110, 114, 150), 0.014));
  for (int i = 0; i < 4; ++i) {
    // t runs from 0 to 1 over the four strokes, moving both ends down and to the right so that
    // they follow the folded wing.
    const double t = i / 3.0;
    p.drawLine(QPointF(-0.22 + 0.05 * t, -0.7 + 0.16 * t), QPointF(0.18 + 0.04 * t, -0.38 + 0.18 * t));
  }
  // A stout beak.
  p.setPen(Qt::NoPen);
  QPainterPath beak;
  beak.moveTo(-0.55, -0.95);
  beak.cubicTo(-0.66, -0.97, -0.76, -0.93, -0.86, -0.86);
  beak.cubicTo(-0.76, -0.86, -0.66, -0.83, -0.56, -0.8);
  beak.closeSubpath();
  p.setBrush(QColor(34, 34, 36));
  p.drawPath(beak);
  p.setPen(Line(QColor(90, 90, 92, 160), 0.01));
  p.drawLine(QPointF(-0.58, -0.88), QPointF(-0.8, -0.87));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(236, 234, 226));
  p.drawEllipse(QPointF(-0.47, -0.92), 0.02, 0.019);
  // Legs and toes on the branch.
  p.setPen(Line(ink, 0.03));
  p.drawLine(QPointF(-0.22, -0.08), QPointF(-0.25, 0.01));
  p.drawLine(QPointF(-0.1, -0.06), QPointF(-0.09, 0.02));
  p.setPen(Line(ink, 0.02));
  p.drawLine(QPointF(-0.25, 0.01), QPointF(-0.33, 0.03));
  p.drawLine(QPointF(-0.09, 0.02), QPointF(-0.17, 0.04));
  p.restore();
}

}  // namespace

QImage PaintEmptyHole() { return HoleWith({}); }

QImage PaintFrame(int number) {
  Face face;
  face.eyes = Eyes::PeekOverShades;
  face.bodyBelow = true;
  switch (number) {
    case 1:
    case 3:
      // The head's origin is 6.5 pixels below the hole's centre, which leaves the crown and the
      // eyes above the near rim. Frames 1 and 3 are the same picture, seen on the way up and on
      // the way down.
      return HoleWith([&](QPainter& p) { MoleAt(p, 61.5, face); });
    case 2:
      return HoleWith([&](QPainter& p) { MoleAt(p, 35.5, face); },
                      [](QPainter& p) {
                        Paw(p, kHoleX - 14, kHoleY + 8.5, -1);
                        Paw(p, kHoleX + 14, kHoleY + 8.5, 1);
                      });
    // Frame 4 and any number outside 1 to 3 end here, so a wrong number gives the sunk mole and no
    // error.
    default:
      // Only the crown shows, so it keeps more light to be seen at all.
      return HoleWith([&](QPainter& p) { MoleAt(p, 84, face); }, {}, 0.55);
  }
}

QImage PaintPunch() {
  Face face;
  face.eyes = Eyes::Squeezed;
  face.mouth = Mouth::Ouch;
  face.bodyBelow = true;
  face.squash = 1.12;
  // The lambda holds face by reference. That is fine because HoleWith calls it before returning
  // and does not keep it.
  return HoleWith([&](QPainter& p) { MoleAt(p, 41, face); },
                  [](QPainter& p) {
                    // The burst lies under the glove, and all of this is drawn after the rim and
                    // outside the hole's clip, so it may cover the mound and the head.
                    Burst(p, QPointF(50, 18), 17, 1.0);
                    Glove(p, QPointF(58, 14), 17, -28);
                    SpeedLines(p, QPointF(70, 2), QPointF(0.88, -0.47), 9, 4, 1.4);
                    Paw(p, kHoleX - 15, kHoleY + 8.5, -1);
                    Paw(p, kHoleX + 15, kHoleY + 8.5, 1);
                    // The shades knocked flying.
                    p.save();
                    p.translate(17, 19);
                    p.rotate(-32);
                    p.scale(26, 26);
                    // The painter is scaled by 26 here, so 1.1 / 26 gives an outline of 1.1
                    // pixels.
                    DrawShades(p, 0.0, 1.0, 1.1 / 26);
                    p.restore();
                    Star(p, QPointF(8, 40), 4.5, 0.3, 0.8);
                  });
}

// Any mood other than Hurt gives the plain face in shades. Hurt adds rays, tilt, bump, cracked
// shades, tear and stars, each in its own place in the layer order.
QImage PaintMascot(Mood mood) {
  QImage image = Canvas(kPanelSize, kPanelSize, kPanelTan);
  QPainter p(&image);
  Prepare(p);
  QRadialGradient light(QPointF(60, 50), 110);
  light.setColorAt(0, kPanelTan.lighter(112));
  light.setColorAt(1, kPanelTan.darker(112));
  p.fillRect(image.rect(), light);
  if (mood == Mood::Hurt) {
    // Rays of the blow behind the head.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 170, 170));
    for (int i = 0; i < 12; ++i) {
      const double a = 2 * kPi * i / 12 + 0.1;
      QPainterPath ray;
      ray.moveTo(70, 62);
      // Twelve wedges, 30 degrees apart and about 15 wide. Their length of 120 is enough to run
      // off the picture, whose farthest corner is about 105 pixels from (70, 62).
      ray.lineTo(70 + 120 * std::cos(a - 0.13), 62 + 120 * std::sin(a - 0.13));
      ray.lineTo(70 + 120 * std::cos(a + 0.13), 62 + 120 * std::sin(a + 0.13));
      ray.closeSubpath();
      p.drawPath(ray);
    }
  }
  // A soft shadow under the head.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    p.setBrush(QColor(90, 60, 30, 16));
    p.drawEllipse(QPointF(74, 132), 46 - i * 5, 7 - i * 0.8);
  }
  const double scale = mood == Mood::Hurt ? 90 : 96;
  p.save();
  // Move, turn, scale, in this order: the head tilts around its own centre, and what follows is
  // drawn in head units. DrawHead also gets the scale as a number, to work out its line width and
  // whether to draw fur strokes.
  p.translate(70, mood == Mood::Hurt ? 80 : 76);
  if (mood == Mood::Hurt) p.rotate(-7);
  p.scale(scale, scale);
  Face face;
  if (mood == Mood::Hurt) {
    face.eyes = Eyes::Dazed;
    face.mouth = Mouth::Ouch;
    face.bump = true;
  }
  DrawHead(p, face, scale);
  if (mood == Mood::Hurt) {
    // The shades knocked askew, one lens cracked.
    p.save();
    p.translate(0.2, 0.02);
    p.rotate(24);
    p.scale(0.8, 0.8);
    DrawShades(p, 0.0, 1.0, 0.022);
    p.setPen(Line(QColor(236, 236, 242), 0.012));
    QPainterPath crack;
    // These points are in the coordinates of the shades and stay within the right lens, which
    // spans 0.02 to 0.36 across and -0.1 to 0.1 down. Drawn inside the same transform, the crack
    // moves with the shades.
    crack.moveTo(0.07, -0.09);
    crack.lineTo(0.14, -0.04);
    crack.lineTo(0.17, 0.0);
    crack.lineTo(0.24, 0.02);
    crack.lineTo(0.3, 0.07);
    crack.moveTo(0.17, 0.0);
    crack.lineTo(0.15, 0.06);
    crack.lineTo(0.17, 0.09);
    crack.moveTo(0.14, -0.04);
    crack.lineTo(0.2, -0.08);
    p.setBrush(Qt::NoBrush);
    p.drawPath(crack);
    p.restore();
    // A tear.
    QPainterPath tear;
    tear.moveTo(-0.24, -0.1);
    tear.cubicTo(-0.2, -0.02, -0.18, 0.03, -0.23, 0.05);
    tear.cubicTo(-0.28, 0.05, -0.28, 0.0, -0.24, -0.1);
    p.setPen(Line(QColor(30, 80, 170), 0.012));
    p.setBrush(QColor(140, 200, 255));
    p.drawPath(tear);
  }
  p.restore();
  if (mood == Mood::Hurt) {
    // x, y and turn of each star in picture pixels. They come after the restore, so the head's
    // tilt and scale do not apply to them.
    const double orbit[4][3] = {{22, 30, 0.1}, {44, 12, 0.5}, {102, 12, 0.9}, {123, 36, 0.3}};
    for (const auto& s : orbit) Star(p, QPointF(s[0], s[1]), 8.5, s[2], 1.2);
  }
  p.end();
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage PaintBackground() {
  constexpr int w = 624, h = 663;
  QImage image(w, h, QImage::Format_RGB32);
  const double paper[3] = {248, 246, 240};
  const double ink[3] = {34, 36, 40};
  // The hills, far to near: ridge height, its swing, how fast it wanders, ink at the ridge, depth of the wash.
  struct Hill {
    double base, swing, freq, strength, fade;
    std::uint32_t seed;
  };
  const Hill hills[] = {
      {235, 60, 0.005, 0.13, 70, 11},
      {300, 70, 0.0065, 0.2, 60, 23},
      {385, 55, 0.008, 0.27, 55, 37},
      {500, 50, 0.01, 0.34, 70, 41},
      {600, 30, 0.013, 0.38, 80, 53},
  };
  for (int y = 0; y < h; ++y) {
    // Format_RGB32 keeps one 32-bit value per pixel, which is what makes this cast valid. The
    // loops write all pixels of the new image before a painter touches it.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // A faint wash of sky that leaves the top white.
      double density = 0.04 * Smooth(std::clamp((y - 60) / 240.0, 0.0, 1.0)) * (0.5 + Fbm(x * 0.004, y * 0.008, 5, 3));
      for (const Hill& hill : hills) {
        // The second coordinate is fixed for each hill, so the ridge height depends on x alone and
        // forms one continuous line. Subtracting 0.5 centres the noise, and the ridge strays at
        // most 1.2 times the swing either way.
        const double wander = Fbm(x * hill.freq, hill.seed * 0.37, hill.seed, 4) - 0.5;
        const double ridge = hill.base - hill.swing * wander * 2.4 - 3 * (Fbm(x * 0.03, hill.seed, hill.seed + 9, 2) - 0.5);
        const double below = y - ridge;
        // The ramp below is 0 at this distance, so skipping changes nothing in the picture and
        // saves the costly noise. From -1.5 to 1 the ramp rises to full strength, which softens
        // the ridge line.
        if (below < -1.5) continue;
        // Ink pools along the ridge, then the wash thins into mist; the paper takes it unevenly.
        double d = hill.strength * (0.45 * std::exp(-below / 6) + 0.55 * std::exp(-below / hill.fade));
        d *= 0.7 + 0.6 * Fbm(x * 0.012 + below * 0.004, y * 0.02, hill.seed + 5, 4);
        d *= Smooth(std::clamp((below + 1.5) / 2.5, 0.0, 1.0));
        // The foot of each hill dissolves into mist before the next ridge.
        const double mistDepth = hill.fade * 1.6 * (0.8 + 0.5 * Fbm(x * 0.006, hill.seed * 1.3, hill.seed + 3, 3));
        d *= std::exp(-(below / mistDepth) * (below / mistDepth));
        // Each wash darkens only the paper still showing through, so the sum cannot exceed 1: 0.2
        // followed by 0.3 gives 0.44.
        density = density + d * (1 - density);
      }
      // Fine and coarse grain together shift a pixel by at most 3.5 levels, the same for all three
      // channels, so the paper gets texture but no coloured specks.
      const double grain = (Hash2(x, y, 99) - 0.5) * 3 + (Fbm(x * 0.12, y * 0.09, 83, 3) - 0.5) * 4;
      int rgb[3];
      for (int c = 0; c < 3; ++c) {
        const double tint = c == 2 ? 8 : c == 1 ? 3 : 0;  // washes lean cool, paper warm
        // At density 0.5 without grain, red is 141 and blue 144, while bare paper is 248 and 240.
        // Grain can push a value past the ends of the range, hence the clamp.
        rgb[c] = std::clamp(static_cast<int>(std::lround(paper[c] + (ink[c] + tint - paper[c]) * density + grain)), 0, 255);
      }
      line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
    }
  }
  QPainter p(&image);
  Prepare(p);
  // The bare branch, reaching in from the right; its twigs grow out of it.
  const QPainterPath branch = Bezier({650, 118}, {540, 72}, {430, 100}, {258, 62});
  const auto on = [&](double t) { return branch.pointAtPercent(t); };
  // A pale wet underlayer, then the dry brush over it.
  p.setPen(Line(QColor(60, 58, 56, 50), 10));
  p.drawPath(Bezier({650, 118}, {540, 72}, {430, 100}, {300, 68}));
  DryBrush(p, branch, 14, 3, 0.32, 5, 240);
  struct Twig {
    double at;
    QPointF c1, c2, end;
    double width;
    std::uint32_t seed;
  };
  // The points are offsets from the place on the branch given by the first number, where 0 is the
  // right end and 1 the tip. Twigs therefore follow when the branch is moved.
  const Twig twigs[] = {
      {0.34, {-20, -22}, {-32, -44}, {-58, -70}, 6, 6},
      {0.22, {12, 24}, {26, 50}, {44, 78}, 6, 7},
      {0.52, {-6, 18}, {-14, 36}, {-18, 62}, 4.5, 10},
      {0.88, {-10, -14}, {-18, -30}, {-30, -48}, 4, 8},
      {0.93, {-10, 8}, {-22, 18}, {-36, 30}, 3.5, 9},
      {0.7, {-8, -20}, {-4, -34}, {4, -50}, 3.5, 12},
  };
  for (const Twig& twig : twigs) {
    const QPointF from = on(twig.at);
    DryBrush(p, Bezier(from, from + twig.c1, from + twig.c2, from + twig.end), twig.width, 0.8, 0.4, twig.seed, 220);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 19, 18, 150));
    // A blot over the joint hides the start of the twig's bristles.
    p.drawEllipse(from, twig.width * 0.45, twig.width * 0.4);
  }
  // A fixed place, unlike the twigs: the branch passes near (331, 75), so the feet meet it here.
  // Moving the branch means moving the crow as well.
  Crow(p, QPointF(334, 78), 74);
  // The painter's vermilion seal, low in the corner, its strokes carved out of the ink.
  {
    const QRectF seal(16, 440, 22, 22);
    QPainterPath stamp;
    stamp.addRoundedRect(seal, 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(186, 38, 30, 215));
    p.drawPath(stamp);
    p.setPen(Line(QColor(248, 240, 232, 235), 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(seal.adjusted(1.8, 1.8, -1.8, -1.8), 1.5, 1.5);
    p.setPen(Line(QColor(248, 240, 232, 235), 1.5));
    p.drawLine(QPointF(21, 445.5), QPointF(33, 445.5));
    p.drawLine(QPointF(27, 445), QPointF(27, 457.5));
    p.drawLine(QPointF(21, 451), QPointF(25, 456));
    p.drawLine(QPointF(33, 451), QPointF(29, 456));
    // Worn patches where the paste did not take.
    for (int i = 0; i < 14; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(246, 242, 236, 150));
      // The hash picks a spot inside the 22-pixel seal. x and y draw from separate runs of inputs,
      // 700 and 800 onwards, so the patches do not line up on a diagonal.
      p.drawEllipse(QPointF(seal.left() + 22 * Hash(700 + i), seal.top() + 22 * Hash(800 + i)), 0.6, 0.5);
    }
  }
  p.end();
  return image;
}

// Drawn on a 32-unit grid and scaled to the size asked for, which must be positive. The background
// stays transparent, so this image keeps its alpha channel.
QImage PaintMouseIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  Prepare(p);
  p.scale(size / 32.0, size / 32.0);
  // At 32 and above this is 1 and lines grow with the icon. At 16 it is 2, which cancels the
  // halved scale and keeps the 1.1 outline at 1.1 pixels.
  const double o = std::max(1.0, 32.0 / size);  // never thinner than one pixel of the real icon
  // The cable, curling away from the nose of the mouse.
  QPainterPath cable;
  // The cable starts just inside the body's outline, and the body painted afterwards covers the
  // joint.
  cable.moveTo(18, 8);
  cable.cubicTo(18, 3, 12, 1.5, 9, 4);
  cable.cubicTo(6, 6.5, 3, 6, 1.5, 2);
  p.setPen(Line(QColor(52, 52, 58), 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cable);
  p.setPen(Line(QColor(120, 122, 130), 0.8));
  p.drawPath(cable);
  p.save();
  p.translate(18, 19);
  p.rotate(12);
  QPainterPath body;
  body.addRoundedRect(QRectF(-7.5, -11.5, 15, 23), 7.2, 8.5);
  QLinearGradient grey(-7.5, -11, 7.5, 11);
  grey.setColorAt(0, QColor(236, 237, 240));
  grey.setColorAt(0.55, QColor(178, 180, 186));
  grey.setColorAt(1, QColor(104, 106, 114));
  p.setPen(Line(QColor(40, 40, 46), 1.1 * o));
  p.setBrush(grey);
  p.drawPath(body);
  // Two buttons and the seam between them.
  p.save();
  // The button rectangle is wider than the mouse and is cut to the rounded body. The restore lifts
  // the clip before the seams are drawn, but leaves the tilt in place.
  p.setClipPath(body);
  QLinearGradient buttons(0, -11.5, 0, -3);
  buttons.setColorAt(0, QColor(250, 250, 252));
  buttons.setColorAt(1, QColor(200, 202, 208));
  p.setPen(Qt::NoPen);
  p.setBrush(buttons);
  p.drawRect(QRectF(-8, -12, 16, 8.5));
  p.restore();
  p.setPen(Line(QColor(60, 60, 66), 0.9 * o));
  p.drawLine(QPointF(-7.3, -3.5), QPointF(7.3, -3.5));
  p.drawLine(QPointF(0, -11.5), QPointF(0, -3.5));
  p.setPen(Line(QColor(255, 255, 255, 200), 0.9));
  p.drawLine(QPointF(-5.2, 0), QPointF(-5.2, 6));
  p.restore();
  p.end();
  return image;
}

}  // namespace thump::assets
