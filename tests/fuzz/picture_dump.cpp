// Loads each named file with the game's loader and writes what it drew into OUT_DIR as NAME.pam (the
// 32-bit pixels as the game holds them: red, green, blue and alpha, colour premultiplied), or says why
// it refused the file. One line a file on standard output: "FILE: loaded" or "FILE: refused: CAUSE".
//
//   picture_dump OUT_DIR FILE...
#include "platform/pictures/picture.h"
#include "platform/pictures/picture_loader.h"
#include "rules/errors.h"

#include <QFileInfo>
#include <QImage>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  thump::QtPictureLoader loader;
  int status = 0;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR FILE...\n", argv[0]);
    return 2;
  }
  const std::string outDir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    try {
      const thump::PicturePtr picture = loader.LoadPictureFile(path);
      const QImage& image = dynamic_cast<const thump::QtPicture&>(*picture).image();
      const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
      std::ofstream out(outDir + "/" + name + ".pam", std::ios::binary);
      out << "P7\nWIDTH " << image.width() << "\nHEIGHT " << image.height()
          << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
      for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
          const char px[4] = {static_cast<char>(qRed(row[x])), static_cast<char>(qGreen(row[x])),
                              static_cast<char>(qBlue(row[x])), static_cast<char>(qAlpha(row[x]))};
          out.write(px, 4);
        }
      }
      std::printf("%s: loaded\n", path.c_str());
      if (!out) status = 1;
    } catch (const thump::PictureLoadError& error) {
      std::printf("%s: refused: %s\n", path.c_str(), error.cause().c_str());
    }
  }
  return status;
}
