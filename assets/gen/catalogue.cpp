/*
 * Holds the ordered table that pairs each output file name with a closure producing that file's
 * bytes. Building the table paints and encodes nothing: the work runs when a caller invokes an
 * entry's make, and the encoding is repeated on every such call. Pictures pass from a painter to
 * an encoder, sounds from a synthesiser through Wave. An encoder's exception leaves make
 * unhandled, so the code that walks the table decides what a failure means.
 */
#include "assets/gen/catalogue.h"

#include "assets/gen/pictures.h"
#include "assets/gen/quantize.h"
#include "assets/gen/sounds.h"

#include <QBuffer>
#include <QImageWriter>

#include <stdexcept>
#include <string>

namespace thump::assetgen {
namespace {

// Lets Qt encode into memory. A quality of -1 asks for the codec's own default, as the PNG entry
// does; the JPEG entry passes 92.
Bytes EncodeWith(const QImage& image, const char* format, int quality) {
  QByteArray data;
  QBuffer buffer(&data);
  // The buffer must be open before the writer uses it, and it fills data, so data is declared
  // first and outlives both.
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  // Without this test a failed encoding, such as an unsupported format, would come back as an
  // empty or partial file.
  if (!writer.write(image)) {
    throw std::runtime_error(std::string("cannot encode ") + format + ": " + writer.errorString().toStdString());
  }
  return Bytes(data.begin(), data.end());
}

// The palette is taken from this one image, so two frames can carry different colour tables. 256
// is the most that EncodeBmp8 accepts.
Bytes Bmp8(const QImage& image) { return EncodeBmp8(ToIndexed(image, MedianCutPalette(image, 256))); }

// The rate in the header sets the playback speed, so samples made for another rate would change
// pitch.
Bytes Wave(const Samples& samples) { return EncodeWav16(samples, kSampleRate); }

}  // namespace

// The table is built once, on the first call, and the returned reference stays valid for the rest
// of the program.
const std::vector<Asset>& Catalogue() {
  static const std::vector<Asset> kAssets{
      {"hole.bmp", Place::Runtime, [] { return EncodeBmp24(PaintEmptyHole()); }},
      {"main.bmp", Place::Runtime, [] { return EncodeBmp24(PaintPanelMain()); }},
      {"punch.bmp", Place::Runtime, [] { return EncodeBmp24(PaintPunch()); }},
      {"tile.bmp", Place::Runtime, [] { return EncodeBmp24(PaintPanelHit()); }},
      {"gun1.WAV", Place::Runtime, [] { return Wave(ButtonShot()); }},
      {"gun3.wav", Place::Runtime, [] { return Wave(MissShot()); }},
      {"dog1.wav", Place::Runtime, [] { return Wave(MoleCall(1)); }},
      {"dog2.wav", Place::Runtime, [] { return Wave(MoleCall(2)); }},
      {"dog3.wav", Place::Runtime, [] { return Wave(MoleCall(3)); }},
      {"dog4.wav", Place::Runtime, [] { return Wave(MoleCall(4)); }},
      {"deaddogc.WAV", Place::Runtime, [] { return Wave(MoleCry(1)); }},
      {"deaddogb.WAV", Place::Runtime, [] { return Wave(MoleCry(2)); }},
      {"deaddoga.WAV", Place::Runtime, [] { return Wave(MoleCry(3)); }},
      {"deaddog.wav", Place::Runtime, [] { return Wave(MoleCry(4)); }},
      {"background.jpg", Place::Builtin, [] { return EncodeWith(PaintBackground(), "jpg", 92); }},
      {"icon.ico", Place::Builtin, [] { return EncodeIco4(IconIndexed16(), kIconTransparent); }},
      {"icon256.png", Place::Builtin, [] { return EncodeWith(PaintIcon(256), "png", -1); }},
      {"mascot.bmp", Place::Builtin, [] { return EncodeBmp24(PaintMascot()); }},
      {"empty_hole.bmp", Place::Builtin, [] { return EncodeBmp24(PaintEmptyHole()); }},
      {"frame1.bmp", Place::Builtin, [] { return Bmp8(PaintFrame(1)); }},
      {"frame2.bmp", Place::Builtin, [] { return Bmp8(PaintFrame(2)); }},
      {"frame3.bmp", Place::Builtin, [] { return Bmp8(PaintFrame(3)); }},
      {"frame4.bmp", Place::Builtin, [] { return Bmp8(PaintFrame(4)); }},
  };
  return kAssets;
}

}  // namespace thump::assetgen
