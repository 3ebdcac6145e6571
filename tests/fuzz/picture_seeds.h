// Small valid pictures of every kind the loader reads, written by our own encoders: the fuzz runs'
// seeds and the cases of the table test that each kind still loads with the right pixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRgb>

#include <string>
#include <utility>
#include <vector>

namespace thump::fuzz {

struct BmpSeed {
  std::string name;  // file name under tests/fuzz/seeds/pictures
  QByteArray bytes;
  QImage expected;  // Format_RGB32 or Format_ARGB32, every pixel as the file defines it
};

/// 1/4/8-bit paletted (also with indices past a short palette), RLE4 and RLE8 (with runs, literal
/// runs, line ends, a move and an early end), 16-bit 555 and 565, bitfields of 4 to 32 bits a
/// channel (a channel missing, alpha in 16 bits), 24-bit bottom-up and top-down, 32-bit plain and
/// with an alpha mask, V4, V5, OS/2 1.x and 2.x headers, and a gap between palette and pixels.
std::vector<BmpSeed> BmpSeeds();

struct JpegSeed {
  std::string name;
  int width;
  int height;
  // Points well inside a flat area, with the colour expected there.
  std::vector<std::pair<QPoint, QRgb>> probes;
};

/// Baseline, progressive, greyscale and CMYK JPEGs, 32 x 16: a left half and a right half of one colour each.
/// Written by make_picture_seeds with libjpeg; their bytes depend on the encoder's version, so only
/// their pixels are checked.
std::vector<JpegSeed> JpegSeeds();

}  // namespace thump::fuzz
