// Paints every picture and synthesises every sound of the game, deterministically, into the build tree.

#include "art.h"
#include "assets/asset_names.h"
#include "file_formats.h"
#include "sounds.h"
#include "assets/layout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace thump::assets;

// The length is passed on because a string_view need not end in a zero byte. The overload below
// turns an Asset role into its file name first.
QString Name(std::string_view name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }
QString Name(Asset role) { return Name(FileName(role)); }

// Truncating keeps the tail of a longer old file from surviving behind the new bytes. A short
// write counts as a failure, and the caller gets false rather than an exit, so main can go on with
// the other files.
bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "thumpaloo-assetgen: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// The bytes of `image` in `format`, written with the options `setUp` gives the writer.
template <typename SetUp>
QByteArray Encoded(const QImage& image, const char* format, SetUp setUp) {
  QByteArray bytes;
  // The buffer writes straight into `bytes`, so `bytes` is declared first and outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // Options have to be set before write(), which encodes at once with whatever is set by then.
  setUp(writer);
  writer.write(image);
  return bytes;
}

// Optimised tables make the file smaller without changing the decoded pixels, and progressive
// scans are turned off explicitly.
QByteArray Jpeg(const QImage& image) {
  return Encoded(image, "jpeg", [](QImageWriter& writer) {
    writer.setQuality(92);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(false);
  });
}

// For PNG quality 0 is the smallest file, still lossless.
QByteArray Png(const QImage& image) {
  return Encoded(image, "png", [](QImageWriter& writer) { writer.setQuality(0); });
}

// Yields a null image if the bytes do not decode. The contact sheet uses it to show what the
// encoded files hold, not the paintings they came from.
QImage Decode(const QByteArray& bytes, const char* format) {
  QImage image;
  image.loadFromData(bytes, format);
  return image;
}

// The 16-colour icon: drawn in true colour, then reduced to its own palette and a one-bit mask.
QByteArray Icon() {
  // ARGB32 keeps colours unmultiplied by alpha, which the blend below relies on.
  const QImage drawn = PaintMouseIcon(32).convertToFormat(QImage::Format_ARGB32);
  // The palette is cut from the drawing before blending; the blended edge pixels later take
  // whichever of these colours is nearest.
  const QVector<QRgb> palette = MedianCutPalette({drawn}, 16);
  // Antialiased edges are blended onto white here, since an icon of this kind has no partial alpha.
  QImage flat(drawn.size(), QImage::Format_RGB32);
  // Row-major, one entry per pixel, as EncodeIco4 expects.
  std::vector<bool> opaque(static_cast<size_t>(drawn.width() * drawn.height()));
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb c = drawn.pixel(x, y);
      const int a = qAlpha(c);
      // The mask has no middle ground: alpha 110 is drawn in full and alpha 109 is left out.
      opaque[static_cast<size_t>(y * drawn.width() + x)] = a >= 110;
      // Mixes a channel with level 200 in proportion to the missing alpha. A black channel at
      // alpha 128 becomes (0 + 200 * 127) / 255 = 99.
      auto over = [a](int v) { return (v * a + 200 * (255 - a)) / 255; };
      flat.setPixel(x, y, a == 255 ? c : qRgb(over(qRed(c)), over(qGreen(c)), over(qBlue(c))));
    }
  return EncodeIco4(ToIndexed(flat, palette), opaque);
}

struct Entry {
  QString label;
  QImage image;
};

// Works in two passes: the first only places the entries, because the height of the sheet must be
// known before the image can be allocated, and the second paints them.
QImage ContactSheet(const QImage& background, const std::vector<Entry>& entries, const QImage& field) {
  constexpr int margin = 24;
  constexpr int labelHeight = 26;
  const int width = 1400;
  // Lay the small pictures out in rows: each shows 1x then 3x.
  struct Placed {
    // Points into the caller's `entries`, which stays unchanged while the sheet is built.
    const Entry* entry;
    QPoint at;
  };
  std::vector<Placed> placed;
  int x = margin;
  // The rows start at 24 + 26 + 663 + 24 = 737, below the band that holds the two large pictures.
  int y = margin + labelHeight + 663 + margin;
  int rowHeight = 0;
  for (const Entry& e : entries) {
    // The 1x copy, a gap of 12 and the 3x copy take 4 * width + 12. A picture 32 wide needs 140
    // and still gets 230, which leaves room for its label.
    const int w = std::max(e.image.width() * 4 + 12, 230);
    // A cell that would cross the right margin opens a new row, moved down by the tallest 3x copy
    // of the row just finished.
    if (x + w > width - margin) {
      x = margin;
      y += rowHeight + labelHeight + margin;
      rowHeight = 0;
    }
    placed.push_back({&e, QPoint(x, y + labelHeight)});
    x += w + margin;
    rowHeight = std::max(rowHeight, e.image.height() * 3);
  }
  // The last row never went through the wrap above, so its height is added here.
  const int height = y + rowHeight + labelHeight + margin;
  QImage sheet(width, height, QImage::Format_RGB32);
  sheet.fill(QColor(236, 236, 232));
  QPainter p(&sheet);
  QFont font("DejaVu Sans");
  font.setPixelSize(15);
  p.setFont(font);
  p.setPen(QColor(30, 30, 30));
  p.drawText(QPoint(margin, margin + 16), Name(Asset::Background) + " (1x)");
  p.drawImage(QPoint(margin, margin + labelHeight), background);
  const int fx = margin + 624 + margin;
  p.drawText(QPoint(fx, margin + 16), QString("as the game window shows it (%1 x %2, holes and panel mocked)")
                                           .arg(field.width())
                                           .arg(field.height()));
  p.drawImage(QPoint(fx, margin + labelHeight), field);
  for (const Placed& pl : placed) {
    const QImage& img = pl.entry->image;
    p.drawText(QPoint(pl.at.x(), pl.at.y() - 8),
               QString("%1  %2x%3").arg(pl.entry->label).arg(img.width()).arg(img.height()));
    QImage shown = img;
    if (img.hasAlphaChannel()) {
      // A checkerboard behind transparent pictures shows their mask.
      shown = QImage(img.size(), QImage::Format_RGB32);
      // This painter lives only inside the block, so it has finished with `shown` before the
      // sheet's painter reads it.
      QPainter c(&shown);
      for (int cy = 0; cy < img.height(); cy += 4)
        for (int cx = 0; cx < img.width(); cx += 4)
          c.fillRect(cx, cy, 4, 4, ((cx + cy) / 4) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
      c.drawImage(0, 0, img);
    }
    p.drawImage(pl.at, shown);
    p.drawImage(QRect(pl.at.x() + img.width() + 12, pl.at.y(), img.width() * 3, img.height() * 3), shown);
  }
  // The painter has to let go of the sheet before the image is handed out.
  p.end();
  return sheet;
}

// Left, top, width and height are each converted on their own; the right and bottom edges follow
// from them.
QRect Pixels(const thump::layout::Box& box) {
  using thump::layout::Px;
  return {Px(box.left), Px(box.top), Px(box.width), Px(box.height)};
}

QColor Colour(const thump::layout::Rgb& rgb) { return {rgb.red, rgb.green, rgb.blue}; }

// The game window's client as laid out, to judge the painting behind the holes; what reaches past
// the client is clipped, as on screen.
QImage FieldMock(const QImage& background, const QImage& hole, const QImage& frame, const QImage& mascot) {
  namespace layout = thump::layout;
  QImage field(Pixels(layout::kGameClient).size(), QImage::Format_RGB32);
  field.fill(Colour(layout::kFieldColour));
  QPainter p(&field);
  p.drawImage(0, 0, background);
  for (int i = 0; i < 9; ++i) {
    // Each fill covers all but the outer pixel of the one before. With the picture set 2 pixels
    // in, two one-pixel rings remain visible along the top and left.
    const QRect box = Pixels(layout::Hole(i));
    // The sunken frame: the bevel's dark grey outside, a darker ring inside.
    p.fillRect(box, Colour(layout::kBevelDark));
    p.fillRect(box.adjusted(1, 1, -1, -1), QColor(64, 64, 64));
    // Index 4 is the middle of the nine and shows the mole frame; the other eight show the empty
    // hole.
    p.drawImage(box.topLeft() + QPoint(2, 2), i == 4 ? frame : hole);
  }
  for (int i = 0; i < 3; ++i) p.fillRect(Pixels(layout::Button(i)), Colour(layout::kButtonColour));
  p.fillRect(Pixels(layout::kDivider), Colour(layout::kDividerColour));
  const QRect panel = Pixels(layout::kPanel);
  p.fillRect(panel, Colour(layout::kPanelColour));
  // The picture's box is relative to the panel, so the two corners are added before the 2-pixel
  // inset.
  p.drawImage(panel.topLeft() + Pixels(layout::kPanelPicture).topLeft() + QPoint(2, 2), mascot);
  QFont font("Liberation Serif");
  font.setPixelSize(21);
  font.setBold(true);
  font.setItalic(true);
  p.setFont(font);
  p.setPen(Colour(layout::kFieldTextColour));
  p.drawText(Pixels(layout::kTitle).topLeft() + QPoint(0, 28), "Quellitrax");  // on the face's baseline
  p.end();
  return field;
}

// Exit code 2 marks a wrong command line, apart from the 1 that main returns for a failed write.
int Usage() {
  std::fprintf(stderr,
               "usage: thumpaloo-assetgen --builtin DIR --runtime DIR [--icons DIR] [--sheet FILE.png]\n"
               "       thumpaloo-assetgen --list\n");
  return 2;
}

// The table of files, one "Role name Kind Place width height" line each, for CMake's reading to be checked against.
void PrintList() {
// Expands to one printf for each row of the table. Role, kind and place are turned into text by #,
// while the name is already a string.
#define THUMPALOO_ASSET_LINE(role, name, kind, place, width, height) \
  std::printf("%s %s %s %s %d %d\n", #role, name, #kind, #place, width, height);
  THUMPALOO_ASSET_FILES(THUMPALOO_ASSET_LINE)
#undef THUMPALOO_ASSET_LINE
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists, so listing needs no Qt platform plugin.
  if (argc == 2 && std::string(argv[1]) == "--list") {
    PrintList();
    return 0;
  }
  // A build tool: it never needs a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform is chosen in this constructor, so the variable above must be set first; drawing
  // text later needs the object alive.
  QGuiApplication app(argc, argv);
  std::map<std::string, QString> args;
  // Arguments are read as option and value pairs, after Qt has removed its own options from argc
  // and argv. If an option is repeated, the last value wins.
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = QString::fromLocal8Bit(argv[i + 1]);
  // The loop above skips a last option that has no value, so the odd count is caught here: five
  // arguments make two pairs and one left over.
  if (!args.count("--builtin") || !args.count("--runtime") || (argc - 1) % 2) return Usage();
  for (const auto& [key, value] : args)
    if (key != "--builtin" && key != "--runtime" && key != "--icons" && key != "--sheet") return Usage();
  // --sheet names a file, so no directory is made for it; its parent must already exist.
  for (const auto& [key, value] : args)
    if (key != "--sheet") QDir().mkpath(value);
  const QDir builtin(args["--builtin"]);
  const QDir runtime(args["--runtime"]);

  // `&=` does not short-circuit: each later file is still attempted after a failure, and the exit
  // code reports it at the end.
  bool ok = true;
  // Built-in pictures.
  const QImage background = PaintBackground();
  const QByteArray backgroundJpeg = Jpeg(background);
  ok &= Write(builtin.filePath(Name(Asset::Background)), backgroundJpeg);
  const QImage mascot = PaintMascot(Mood::Cool);
  ok &= Write(builtin.filePath(Name(Asset::Mascot)), EncodeBmp24(mascot));
  const QImage emptyHole = PaintEmptyHole();
  ok &= Write(builtin.filePath(Name(Asset::EmptyHole)), EncodeBmp24(emptyHole));
  // Frames 1, 2 and 4 land at indices 0, 1 and 2; frame 3 needs no painting because it reuses the
  // bytes of frame 1.
  const std::vector<QImage> drawn = {PaintFrame(1), PaintFrame(2), PaintFrame(4)};
  // One palette for all frames, so they flip without a colour shift.
  const QVector<QRgb> palette = MedianCutPalette(drawn, 256);
  const QByteArray half = EncodeBmp8(ToIndexed(drawn[0], palette));
  const QByteArray up = EncodeBmp8(ToIndexed(drawn[1], palette));
  const QByteArray sunk = EncodeBmp8(ToIndexed(drawn[2], palette));
  ok &= Write(builtin.filePath(Name(Asset::Frame1)), half);
  ok &= Write(builtin.filePath(Name(Asset::Frame2)), up);
  ok &= Write(builtin.filePath(Name(Asset::Frame3)), half);  // the way back down shows the same picture
  ok &= Write(builtin.filePath(Name(Asset::Frame4)), sunk);
  const QByteArray icon = Icon();
  ok &= Write(builtin.filePath(Name(Asset::WindowIcon)), icon);

  // Run-time files.
  const QImage punch = PaintPunch();
  const QImage hurt = PaintMascot(Mood::Hurt);
  ok &= Write(runtime.filePath(Name(Asset::HoleBitmap)), EncodeBmp24(emptyHole));
  ok &= Write(runtime.filePath(Name(Asset::PanelBitmap)), EncodeBmp24(mascot));
  ok &= Write(runtime.filePath(Name(Asset::PunchBitmap)), EncodeBmp24(punch));
  ok &= Write(runtime.filePath(Name(Asset::HitPanelBitmap)), EncodeBmp24(hurt));
  // Each sound carries the role that names its file, and all of them are written at the same rate.
  for (const Sound& sound : MakeSounds())
    ok &= Write(runtime.filePath(Name(sound.role)), EncodeWav16(sound.samples, kSampleRate));

  // The same mouse at the sizes a desktop asks for, each drawn at its size.
  if (args.count("--icons")) {
    // The width in the file table doubles as the size to paint.
    const QDir icons(args["--icons"]);
    for (const AssetFile& file : kAssetFiles)
      if (file.place == Place::Icons)
        ok &= Write(icons.filePath(Name(file.name)), Png(PaintMouseIcon(file.width)));
  }

  if (args.count("--sheet")) {
    std::vector<Entry> entries = {
        {Name(Asset::Mascot), mascot},
        {Name(Asset::PanelBitmap), mascot},
        {Name(Asset::HitPanelBitmap), hurt},
        {Name(Asset::EmptyHole), emptyHole},
        {Name(Asset::HoleBitmap), emptyHole},
        {Name(Asset::Frame1), Decode(half, "bmp")},
        {Name(Asset::Frame2), Decode(up, "bmp")},
        {Name(Asset::Frame3), Decode(half, "bmp")},
        {Name(Asset::Frame4), Decode(sunk, "bmp")},
        {Name(Asset::PunchBitmap), punch},
        {Name(Asset::WindowIcon), Decode(icon, "ico")},
        {"icon 48", PaintMouseIcon(48)},
        {"icon 128", PaintMouseIcon(128)},
    };
    // The background goes through its JPEG bytes, so the sheet shows the compression as well.
    const QImage shownBackground = Decode(backgroundJpeg, "jpeg");
    const QImage field = FieldMock(shownBackground, emptyHole, Decode(up, "bmp"), mascot);
    ok &= Write(args["--sheet"], Png(ContactSheet(shownBackground, entries, field)));
  }
  return ok ? 0 : 1;
}
