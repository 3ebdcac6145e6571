// Writes the picture seeds into a directory, and with a second one the JPEG regressions there:
//   make_picture_seeds tests/fuzz/seeds/pictures tests/fuzz/regressions/pictures
// The BMPs come from our own encoder, the JPEGs from libjpeg, so each colour model and scan order is
// exactly the one named.
#include "tests/fuzz/picture_seeds.h"

#include <QFile>

#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

// kLargeGrey: 2896 x 2896 of flat grey, arithmetic-coded into a few hundred bytes; a decoder that
// hands the grey-to-RGB conversion of so many rows to a thread pool may wait for it for ever.
enum class JpegKind { kBaseline, kProgressive, kGrey, kCmyk, kLargeGrey };

bool WriteJpeg(const std::string& path, JpegKind kind) {
  const bool large = kind == JpegKind::kLargeGrey;
  const int w = large ? 2896 : 32, h = large ? 2896 : 16;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  const bool grey = kind == JpegKind::kGrey || large;
  const bool cmyk = kind == JpegKind::kCmyk;
  c.input_components = grey ? 1 : cmyk ? 4 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (kind == JpegKind::kProgressive) jpeg_simple_progression(&c);
  if (large) c.arith_code = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w * c.input_components));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      unsigned char* p = &row[static_cast<std::size_t>(x * c.input_components)];
      if (grey) {
        p[0] = large ? 128 : left ? 180 : 50;
      } else {
        // libjpeg marks CMYK as Adobe's inverted form; a reader gives back r = c * k / 255, so k = 255.
        p[0] = left ? 200 : 40;
        p[1] = left ? 60 : 90;
        p[2] = left ? 40 : 220;
        if (cmyk) p[3] = 255;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QFile file(QString::fromStdString(path));
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(reinterpret_cast<const char*>(out), static_cast<qint64>(size)) == static_cast<qint64>(size);
  std::free(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s SEED_DIR [REGRESSION_DIR]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  for (const thump::fuzz::BmpSeed& seed : thump::fuzz::BmpSeeds()) {
    QFile file(QString::fromStdString(dir + "/" + seed.name));
    ok = file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size() && ok;
  }
  ok = WriteJpeg(dir + "/jpeg_baseline.jpg", JpegKind::kBaseline) && ok;
  ok = WriteJpeg(dir + "/jpeg_progressive.jpg", JpegKind::kProgressive) && ok;
  ok = WriteJpeg(dir + "/jpeg_grey.jpg", JpegKind::kGrey) && ok;
  ok = WriteJpeg(dir + "/jpeg_cmyk.jpg", JpegKind::kCmyk) && ok;
  if (argc == 3) ok = WriteJpeg(std::string(argv[2]) + "/jpeg_grey_2896.jpg", JpegKind::kLargeGrey) && ok;
  if (!ok) std::fprintf(stderr, "could not write every seed into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
