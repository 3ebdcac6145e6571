// libFuzzer target for the picture loader: every input is refused with the picture error or decoded
// to a 32-bit picture; anything else (a crash, a sanitizer report, another error escaping) is a finding.
// Built with -DTHUMPALOO_LIBFUZZER=ON under clang; tests/README.md gives the command.
#include "platform/pictures/picture.h"
#include "platform/pictures/picture_loader.h"
#include "rules/errors.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The loader reads a path, as the game gives it; one scratch file per fuzzing process.
const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/picture_libfuzzer." +
           std::to_string(getpid()) + ".bin";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);  // the JPEG decoder is a plugin
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  std::atexit([] { std::remove(ScratchPath().c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* out = std::fopen(ScratchPath().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
  thump::QtPictureLoader loader;
  try {
    const thump::PicturePtr picture = loader.LoadPictureFile(ScratchPath());
    const QImage& image = dynamic_cast<const thump::QtPicture&>(*picture).image();
    if (image.depth() != 32) std::abort();  // the game draws only 32-bit pictures
    // Read every pixel, so the sanitizers see any that lie outside the picture's memory.
    std::uint32_t sum = 0;
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) sum += row[x];
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
  } catch (const thump::PictureLoadError&) {
  }
  return 0;
}
