// Pictures: the asset directory, the picture loader and the frame list.
#include "platform/qt_platform.h"
#include "rules/errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace thump {
namespace {

std::string DirOfRealExecutable() {
  std::error_code error;
  // The kernel's link names the binary itself, with every symlink resolved.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) {
    if (QCoreApplication::instance() == nullptr) return std::filesystem::current_path(error).string();
    exe = QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).toStdString();
  }
  std::string dir = exe.parent_path().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}

std::uint32_t U16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t U32(const QByteArray& b, qsizetype at) { return U16(b, at) | U16(b, at + 2) << 16; }

enum class Kind { kBmp, kJpeg };

constexpr qint64 kMaxPixels = QtPictureLoader::kAllocationLimitMb * 1024LL * 1024 / 4;

std::string TooLarge(qint64 w, qint64 h) {
  return "picture too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
}

// Qt decodes a short BMP without complaint and leaves the missing rows blank,
// so completeness is checked against the header before decoding.
void CheckBmp(const std::string& path, const QByteArray& b) {
  const qint64 n = b.size();
  if (n < 26) throw PictureLoadError(path, "file is truncated");
  const qint64 dataStart = U32(b, 10);
  const std::uint32_t headerSize = U32(b, 14);
  qint64 width = 0;
  qint64 height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  if (headerSize == 12) {  // OS/2 core header
    width = U16(b, 18);
    height = U16(b, 20);
    bits = U16(b, 24);
  } else if (headerSize >= 40) {
    if (n < 14 + 40) throw PictureLoadError(path, "file is truncated");
    width = static_cast<std::int32_t>(U32(b, 18));
    height = static_cast<std::int32_t>(U32(b, 22));
    bits = U16(b, 28);
    compression = U32(b, 30);
    imageSize = U32(b, 34);
  } else {
    throw PictureLoadError(path, "damaged BMP picture: unknown header size " + std::to_string(headerSize));
  }
  if (height < 0) height = -height;  // top-down rows
  if (width <= 0 || height == 0) throw PictureLoadError(path, "damaged BMP picture: no pixels");
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
    throw PictureLoadError(path, TooLarge(width, height));
  }
  qint64 dataSize = imageSize;
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (uncompressed) dataSize = (width * bits + 31) / 32 * 4 * height;
  if (dataStart > n || n - dataStart < dataSize) throw PictureLoadError(path, "file is truncated");
}

// A JPEG is complete when its segments lead from the start marker to the end
// marker inside the file; libjpeg would pad a short file with grey and go on.
bool JpegComplete(const QByteArray& b) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData());
  const qint64 n = b.size();
  qint64 i = 2;
  for (;;) {
    while (i < n && p[i] != 0xFF) ++i;  // stray bytes before a marker are tolerated
    while (i < n && p[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) return false;
    const std::uint8_t marker = p[i++];
    if (marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
    if (i + 2 > n) return false;
    const qint64 length = (p[i] << 8) | p[i + 1];
    if (length < 2) return false;
    i += length;
    if (i > n) return false;
    if (marker == 0xDA) {
      // Entropy-coded data runs to the next marker; FF 00 and the restart markers belong to it.
      for (;; ++i) {
        if (i + 1 >= n) return false;
        const std::uint8_t next = p[i + 1];
        if (p[i] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
      }
    }
  }
}

}  // namespace

QtAssetDir::QtAssetDir() : dir_(DirOfRealExecutable()) {}

PicturePtr QtPictureLoader::LoadPictureFile(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  const QFileInfo info(name);
  if (!info.exists()) throw PictureLoadError(path, "file not found");
  // A directory or a pipe named like a picture must neither pass nor block the read.
  if (!info.isFile()) throw PictureLoadError(path, "not a regular file");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PictureLoadError(path, "cannot open file: " + file.errorString().toStdString());
  }
  const qint64 size = file.size();
  if (size == 0) throw PictureLoadError(path, "file is empty");
  if (size > kMaxFileBytes) throw PictureLoadError(path, "file too large (" + std::to_string(size) + " bytes)");
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw PictureLoadError(path, "cannot read file: " + file.errorString().toStdString());
  }
  file.close();
  if (bytes.isEmpty()) throw PictureLoadError(path, "file is empty");

  Kind kind;
  if (bytes.startsWith("BM")) {
    kind = Kind::kBmp;
    CheckBmp(path, bytes);
  } else if (bytes.startsWith("\xFF\xD8\xFF")) {
    kind = Kind::kJpeg;
    if (!JpegComplete(bytes)) throw PictureLoadError(path, "file is truncated");
  } else {
    throw PictureLoadError(path, "not a BMP or JPEG picture");
  }
  const char* format = kind == Kind::kBmp ? "bmp" : "jpeg";
  const std::string label = kind == Kind::kBmp ? "BMP" : "JPEG";

  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAllocationLimit(kAllocationLimitMb);
  const QSize dims = reader.size();
  if (dims.isValid() && (qint64{dims.width()} * dims.height() > kMaxPixels)) {
    throw PictureLoadError(path, TooLarge(dims.width(), dims.height()));
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    throw PictureLoadError(path, "damaged " + label + " picture: " + reader.errorString().toStdString());
  }
  return std::make_shared<QtPicture>(std::move(image));
}

QtFrameList::QtFrameList(std::vector<QImage> frames) {
  frames_.reserve(frames.size());
  for (QImage& frame : frames) frames_.push_back(std::make_shared<QtPicture>(std::move(frame)));
}

PicturePtr QtFrameList::Frame(int k) const {
  if (k < 1 || k > Count()) {
    throw RuntimeError("Frame " + std::to_string(k) + " is not in the frame list of " + std::to_string(Count()));
  }
  return frames_[static_cast<std::size_t>(k - 1)];
}

}  // namespace thump
