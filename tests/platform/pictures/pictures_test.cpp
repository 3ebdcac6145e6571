// The picture loader, the frame list and the asset directory.
#include "platform/pictures/asset_dir.h"
#include "platform/pictures/frame_list.h"
#include "platform/pictures/jpeg_reader.h"
#include "platform/pictures/picture.h"
#include "platform/pictures/picture_loader.h"
#include "rules/errors.h"
#include "tests/platform/test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace thump {
namespace {

using testing_support::Bmp24;
using testing_support::Jpeg;
using testing_support::WriteFile;

// Runs `work` on a thread of its own without root's right to read every file, so that a file's read
// permission holds there as it does for any user. Capabilities are a thread's own: the rest keep theirs.
void WithoutReadingEveryFile(const std::function<void()>& work) {
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, caps) == 0) {
      for (const unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) caps[cap / 32].effective &= ~(1u << (cap % 32));
      ::syscall(SYS_capset, &header, caps);
    }
    work();
  }).join();
}

class PictureLoaderTest : public ::testing::Test {
 protected:
  std::string PathOf(const QString& name) const { return QFile::encodeName(dir_.filePath(name)).toStdString(); }
  std::string Write(const QString& name, const QByteArray& bytes) {
    EXPECT_TRUE(WriteFile(dir_.filePath(name), bytes));
    return PathOf(name);
  }
  const QtPicture& Load(const std::string& path) {
    picture_ = loader_.LoadPictureFile(path);
    return dynamic_cast<const QtPicture&>(*picture_);
  }

  QTemporaryDir dir_;
  QtPictureLoader loader_;
  PicturePtr picture_;
};

// A valid 24-bit BMP loads with its size and colours.
TEST_F(PictureLoaderTest, LoadsA24BitBmp) {
  const QtPicture& picture = Load(Write("main.bmp", Bmp24(140, 140, 200, 120, 40)));
  EXPECT_EQ(picture.Width(), 140);
  EXPECT_EQ(picture.Height(), 140);
  EXPECT_EQ(picture.image().pixel(0, 0), qRgb(200, 120, 40));
  EXPECT_EQ(picture.image().pixel(139, 139), qRgb(200, 120, 40));
}

// Rows padded to four bytes (an odd width) and a top-down BMP are complete, not truncated.
TEST_F(PictureLoaderTest, LoadsPaddedAndTopDownBmps) {
  EXPECT_EQ(Load(Write("odd.bmp", Bmp24(81, 79))).Width(), 81);
  EXPECT_EQ(Load(Write("topdown.bmp", Bmp24(80, 80, 1, 2, 3, 80, -80))).Height(), 80);
}

// A JPEG loads, and the content, not the file name, decides the format.
TEST_F(PictureLoaderTest, LoadsAJpegWhateverItsName) {
  const QtPicture& jpeg = Load(Write("back.jpg", Jpeg(624, 663)));
  EXPECT_EQ(jpeg.Width(), 624);
  EXPECT_EQ(jpeg.Height(), 663);
  EXPECT_EQ(Load(Write("photo.bmp", Jpeg(32, 16))).Width(), 32);
  EXPECT_EQ(Load(Write("plain.jpg", Bmp24(10, 12))).Height(), 12);
}

// Paletted BMPs (the frames' 8-bit kind, and 1-bit) load as well as 24-bit ones.
TEST_F(PictureLoaderTest, LoadsPalettedBmps) {
  for (const QImage::Format format : {QImage::Format_Indexed8, QImage::Format_Mono}) {
    QImage image(80, 80, format);
    image.setColorCount(2);
    image.setColor(0, qRgb(10, 20, 30));
    image.setColor(1, qRgb(200, 150, 100));
    image.fill(1u);
    const QString name = QString("frame%1.bmp").arg(static_cast<int>(format));
    ASSERT_TRUE(image.save(dir_.filePath(name), "BMP"));
    const QtPicture& picture = Load(PathOf(name));
    EXPECT_EQ(picture.Width(), 80);
    EXPECT_EQ(picture.image().pixel(40, 40), qRgb(200, 150, 100));
  }
}

// A progressive JPEG and one with bytes after its end marker load; a progressive one cut short does not.
TEST_F(PictureLoaderTest, JpegCompletenessFollowsItsMarkers) {
  QImage image(120, 90, QImage::Format_RGB32);
  image.fill(qRgb(30, 120, 200));
  QByteArray progressive;
  {
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(image));
  }
  EXPECT_EQ(Load(Write("progressive.jpg", progressive)).Width(), 120);
  EXPECT_EQ(Load(Write("trailing.jpg", Jpeg(40, 30) + QByteArray(100, '\0'))).Height(), 30);
  const std::string cut = Write("cut.jpg", progressive.left(progressive.size() - 40));
  EXPECT_THROW(loader_.LoadPictureFile(cut), PictureLoadError);
}

QByteArray ProgressiveJpeg(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x * y) % 256));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

// Where each scan's header starts.
std::vector<qsizetype> ScanStarts(const QByteArray& jpeg) {
  std::vector<qsizetype> starts;
  for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2)) starts.push_back(at);
  return starts;
}

// A JPEG whose coded data stops short is refused even with its end marker put back, as is one of more
// scans than an encoder writes; comments, however long, are skipped and the picture is drawn.
TEST_F(PictureLoaderTest, JpegsCutShortOrOfEndlessScansAreRefused) {
  const QByteArray progressive = ProgressiveJpeg(96, 64);
  const std::vector<qsizetype> scans = ScanStarts(progressive);
  ASSERT_GE(scans.size(), 3u);
  const QByteArray baseline = Jpeg(200, 200);
  const qsizetype scan = ScanStarts(baseline).front();
  const QByteArray end("\xFF\xD9", 2);
  QByteArray endless = progressive.left(progressive.size() - 2);
  const QByteArray lastScan = progressive.mid(scans.back(), progressive.size() - 2 - scans.back());
  for (int k = 0; k < jpeg::kMaxScans; ++k) endless += lastScan;
  endless += end;
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"baseline, its data cut in half", baseline.left(scan + (baseline.size() - scan) / 2) + end, "file is truncated"},
      {"progressive, cut inside a scan", progressive.left((scans[1] + scans[2]) / 2) + end, "file is truncated"},
      {"progressive, cut before its last scan", progressive.left(scans.back()) + end, "file is truncated"},
      {"one scan more than the most read", endless, "scans, more than the 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      loader_.LoadPictureFile(Write("cut.jpg", c.bytes));
      ADD_FAILURE() << "loaded";
    } catch (const PictureLoadError& error) {
      EXPECT_NE(error.cause().find(c.cause), std::string::npos) << error.cause();
    }
  }

  // 8 MiB of comments in front of the frame: the same picture.
  QByteArray commented = baseline.left(2);
  const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(0xFFFF - 2, 'c');
  for (int k = 0; k < 128; ++k) commented += comment;
  commented += baseline.mid(2);
  const QImage plain = Load(Write("plain.jpg", baseline)).image();
  EXPECT_EQ(Load(Write("commented.jpg", commented)).image(), plain);
}

// Each load is a fresh picture read from the file as it is now.
TEST_F(PictureLoaderTest, RereadsTheFileOnEveryLoad) {
  const std::string path = Write("main.bmp", Bmp24(20, 20, 255, 0, 0));
  EXPECT_EQ(Load(path).image().pixel(5, 5), qRgb(255, 0, 0));
  Write("main.bmp", Bmp24(30, 20, 0, 0, 255));
  const QtPicture& again = Load(path);
  EXPECT_EQ(again.Width(), 30);
  EXPECT_EQ(again.image().pixel(5, 5), qRgb(0, 0, 255));
}

struct BadFile {
  const char* name;
  std::function<QByteArray()> bytes;  // null: no file at all
  const char* cause;
};

QByteArray RandomBytes() {
  QRandomGenerator generator(7);
  QByteArray bytes(4096, '\0');
  for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
  bytes[0] = 'x';  // not a picture's signature by chance
  return bytes;
}

QByteArray HeaderOfBmp(int claimedWidth, int claimedHeight) {
  return Bmp24(4, 4, 0, 0, 0, claimedWidth, claimedHeight);
}

// Every broken picture file raises PictureLoadError naming the file and the cause, and nothing crashes.
TEST_F(PictureLoaderTest, BrokenFilesRaiseThePictureErrorNamingFileAndCause) {
  const std::vector<BadFile> cases = {
      {"missing.bmp", nullptr, "file not found"},
      {"empty.bmp", [] { return QByteArray(); }, "file is empty"},
      {"truncated.bmp", [] { return Bmp24(140, 140).left(14 + 40 + 140 * 420 / 2); }, "truncated"},
      {"header-only.bmp", [] { return Bmp24(80, 80).left(20); }, "truncated"},
      {"truncated.jpg", [] { const QByteArray j = Jpeg(200, 200); return j.left(j.size() / 2); }, "truncated"},
      {"random.bmp", RandomBytes, "not a BMP or JPEG"},
      {"text.bmp", [] { return QByteArray("hello, mole\n"); }, "not a BMP or JPEG"},
      {"huge.bmp", [] { return HeaderOfBmp(30000, 30000); }, "too large (30000 x 30000"},
      {"wide.bmp", [] { return HeaderOfBmp(2'000'000'000, 1); }, "too large"},
      {"zero.bmp", [] { return HeaderOfBmp(-5, 5); }, "no pixels"},
      {"badheader.bmp", [] { QByteArray b = Bmp24(8, 8); b[14] = 7; return b; }, "damaged BMP"},
      {"png.bmp", [] { return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'); }, "not a BMP or JPEG"},
  };
  for (const BadFile& bad : cases) {
    SCOPED_TRACE(bad.name);
    const std::string path = bad.bytes ? Write(bad.name, bad.bytes()) : PathOf(bad.name);
    try {
      loader_.LoadPictureFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const PictureLoadError& error) {
      EXPECT_EQ(error.path(), path);
      EXPECT_NE(error.cause().find(bad.cause), std::string::npos) << error.cause();
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

constexpr QRgb kColours[] = {qRgb(10, 20, 30), qRgb(200, 150, 100), qRgb(0, 255, 0), qRgb(255, 0, 255)};

void Put(QByteArray& b, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b.append(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// An 8-bit BMP with a 40-byte header, `colours` entries of kColours, and `data` as the stored rows
// (already padded) or the run-length stream; `edit` changes the header before it is written.
QByteArray Bmp8(int w, int h, int colours, const QByteArray& data, int compression = 0,
                const std::function<void(QByteArray&)>& edit = {}) {
  QByteArray header;
  Put(header, 40, 4);
  Put(header, static_cast<std::uint32_t>(w), 4);
  Put(header, static_cast<std::uint32_t>(h), 4);
  Put(header, 1, 2);
  Put(header, 8, 2);
  Put(header, static_cast<std::uint32_t>(compression), 4);
  Put(header, static_cast<std::uint32_t>(data.size()), 4);
  Put(header, 2835, 4);
  Put(header, 2835, 4);
  Put(header, static_cast<std::uint32_t>(colours), 4);
  Put(header, 0, 4);
  QByteArray palette;
  for (int i = 0; i < colours; ++i) {
    const QRgb c = kColours[i % 4];
    palette.append(static_cast<char>(qBlue(c))).append(static_cast<char>(qGreen(c))).append(static_cast<char>(qRed(c)));
    palette.append('\0');
  }
  QByteArray file("BM");
  const auto offset = static_cast<std::uint32_t>(14 + header.size() + palette.size());
  Put(file, offset + static_cast<std::uint32_t>(data.size()), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  file += header + palette + data;
  if (edit) edit(file);
  return file;
}

void Set32(QByteArray& b, int at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Header, palette and pixel data that do not follow one another inside the file are refused: the
// pixels would be read from where the offset says and the rows it leaves out would be undefined.
TEST_F(PictureLoaderTest, RefusesHeadersThatDisagreeWithTheFile) {
  const QByteArray rows(4 * 4, '\1');
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> edit;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"offset inside the header", [](QByteArray& b) { Set32(b, 10, 30); }, "overlaps the header and palette"},
      {"offset inside the palette", [](QByteArray& b) { Set32(b, 10, 14 + 40 + 4); }, "overlaps"},
      {"more colours than stored", [](QByteArray& b) { Set32(b, 46, 6); }, "overlaps"},
      {"256 colours promised", [](QByteArray& b) { Set32(b, 46, 0); }, "truncated"},
      {"300 colours", [](QByteArray& b) { Set32(b, 46, 300); }, "300 colours"},
      {"a header size no format has", [](QByteArray& b) { Set32(b, 14, 100); }, "unknown header size 100"},
      {"a header longer than the file", [](QByteArray& b) { Set32(b, 14, 124); }, "truncated"},
      {"two planes", [](QByteArray& b) { b[26] = 2; }, "2 planes"},
      {"run-length 8 on 24 bits", [](QByteArray& b) { b[28] = 24; Set32(b, 30, 1); }, "compression 1"},
      {"run-length rows top-down", [](QByteArray& b) { Set32(b, 22, static_cast<std::uint32_t>(-4)); Set32(b, 30, 1); },
       "top-down"},
      {"offset past the end", [](QByteArray& b) { Set32(b, 10, static_cast<std::uint32_t>(b.size())); }, "truncated"},
  };
  // The file as built is whole and loads.
  EXPECT_EQ(Load(Write("whole.bmp", Bmp8(4, 4, 2, rows))).Width(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      loader_.LoadPictureFile(Write("bad.bmp", Bmp8(4, 4, 2, rows, 0, c.edit)));
      ADD_FAILURE() << "loaded";
    } catch (const PictureLoadError& error) {
      EXPECT_NE(error.cause().find(c.cause), std::string::npos) << error.cause();
    }
  }
}

// A BMP of `headerSize` bytes (12: OS/2 1.x, 16 to 64: OS/2 2.x, 40 and up: Windows'), `bits` 24 or
// 32 a pixel, whose stored rows (bottom-up) are the bottom one `bottom` and every other `rest`. A 32-bit
// one is bitfields with `masks` (red, green, blue, alpha) placed where its header keeps them.
QByteArray BmpOfHeader(int headerSize, std::uint32_t w, std::uint32_t h, int bits, QRgb bottom, QRgb rest,
                       const std::vector<std::uint32_t>& masks = {}) {
  QByteArray header;
  if (headerSize == 12) {
    Put(header, 12, 4);
    Put(header, w, 2);
    Put(header, h, 2);
    Put(header, 1, 2);
    Put(header, static_cast<std::uint32_t>(bits), 2);
  } else {
    Put(header, static_cast<std::uint32_t>(headerSize), 4);
    Put(header, w, 4);
    Put(header, h, 4);
    Put(header, 1, 2);
    Put(header, static_cast<std::uint32_t>(bits), 2);
    Put(header, masks.empty() ? 0 : 3, 4);
    while (header.size() < headerSize) header.append('\0');
    header.truncate(headerSize);
    if (headerSize > 40) {
      for (std::size_t k = 0; k < masks.size() && 40 + 4 * (k + 1) <= static_cast<std::size_t>(headerSize); ++k) {
        Set32(header, static_cast<int>(40 + 4 * k), masks[k]);
      }
    } else {
      for (std::size_t k = 0; k < std::min<std::size_t>(masks.size(), 3); ++k) Put(header, masks[k], 4);
    }
  }
  const qsizetype stride = (qsizetype{w} * bits + 31) / 32 * 4;
  QByteArray rows(stride * h, '\0');
  for (std::uint32_t y = 0; y < h; ++y) {
    const QRgb c = y == 0 ? bottom : rest;
    for (std::uint32_t x = 0; x < w; ++x) {
      char* p = rows.data() + y * stride + x * (bits / 8);
      if (bits == 24) {
        p[0] = static_cast<char>(qBlue(c));
        p[1] = static_cast<char>(qGreen(c));
        p[2] = static_cast<char>(qRed(c));
      } else {  // 8 bits a channel, in the order of the masks below
        p[0] = static_cast<char>(qAlpha(c));
        p[1] = static_cast<char>(qBlue(c));
        p[2] = static_cast<char>(qGreen(c));
        p[3] = static_cast<char>(qRed(c));
      }
    }
  }
  QByteArray file("BM");
  const auto offset = static_cast<std::uint32_t>(14 + header.size());
  Put(file, offset + static_cast<std::uint32_t>(rows.size()), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  return file + header + rows;
}

// Every header OS/2 and Windows write is read by its own rules: OS/2's sizes unsigned, its 2.x header
// cut anywhere from 64 bytes to 16, Windows' masks after the 40-byte header or inside the larger ones.
TEST_F(PictureLoaderTest, ReadsEveryBmpHeaderByItsOwnRules) {
  const QRgb red = qRgb(250, 10, 20), blue = qRgb(5, 30, 240);
  const std::vector<std::uint32_t> rgba = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* name;
    QByteArray bytes;
    int width, height;
    bool alpha;
  };
  const std::vector<Case> cases = {
      {"OS/2 1.x, 32768 rows", BmpOfHeader(12, 1, 32768, 24, red, blue), 1, 32768, false},
      {"OS/2 1.x, 32768 columns", BmpOfHeader(12, 32768, 1, 24, red, blue), 32768, 1, false},
      {"OS/2 2.x cut to 16 bytes", BmpOfHeader(16, 5, 3, 24, red, blue), 5, 3, false},
      {"OS/2 2.x cut to 24 bytes", BmpOfHeader(24, 5, 3, 24, red, blue), 5, 3, false},
      {"OS/2 2.x, 64 bytes", BmpOfHeader(64, 5, 3, 24, red, blue), 5, 3, false},
      {"Windows 40 bytes, masks after it", BmpOfHeader(40, 5, 3, 32, red, blue, rgba), 5, 3, false},
      {"Windows 52 bytes, colour masks inside", BmpOfHeader(52, 5, 3, 32, red, blue, rgba), 5, 3, false},
      {"Windows 56 bytes, alpha mask inside", BmpOfHeader(56, 5, 3, 32, red, blue, rgba), 5, 3, true},
      {"Windows 108 bytes", BmpOfHeader(108, 5, 3, 32, red, blue, rgba), 5, 3, true},
      {"Windows 124 bytes", BmpOfHeader(124, 5, 3, 24, red, blue), 5, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage& image = Load(Write("header.bmp", c.bytes)).image();
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    EXPECT_EQ(image.hasAlphaChannel(), c.alpha);
    // The first stored row is the bottom one.
    EXPECT_EQ(image.pixel(c.width - 1, c.height - 1), red);
    if (c.height > 1) {
      EXPECT_EQ(image.pixel(0, 0), blue);
    }
  }
  // OS/2 2.x gives compression 3 and 4 meanings of its own, which the game does not read.
  for (const auto& [compression, cause] : {std::pair{3, "OS/2 Huffman"}, std::pair{4, "OS/2 24-bit run-length"}}) {
    QByteArray b = BmpOfHeader(64, 5, 3, 24, red, blue);
    Set32(b, 30, static_cast<std::uint32_t>(compression));
    try {
      loader_.LoadPictureFile(Write("os2.bmp", b));
      ADD_FAILURE() << "loaded compression " << compression;
    } catch (const PictureLoadError& error) {
      EXPECT_NE(error.cause().find(cause), std::string::npos) << error.cause();
    }
  }
}

// The game draws only 32-bit pictures: a paletted one is converted, and an index past its palette is black.
TEST_F(PictureLoaderTest, PalettedPicturesBecome32BitWithStrayIndicesBlack) {
  const QByteArray row("\x00\x01\x05\xFF", 4);
  const QImage image = Load(Write("stray.bmp", Bmp8(4, 1, 2, row))).image();
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(0, 0), kColours[0]);
  EXPECT_EQ(image.pixel(1, 0), kColours[1]);
  EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0, 0));
}

// A BMP of one row with a 40-byte header (108 bytes when there is an alpha mask): `palette` for 1- to
// 8-bit pixels, or `masks` (red, green, blue[, alpha]) for bitfields; `row` is the stored row, unpadded.
QByteArray OneRowBmp(int bits, int w, const std::vector<QRgb>& palette, const std::vector<std::uint32_t>& masks,
                     QByteArray row) {
  const bool alpha = masks.size() == 4;
  QByteArray header;
  Put(header, alpha ? 108 : 40, 4);
  Put(header, static_cast<std::uint32_t>(w), 4);
  Put(header, 1, 4);
  Put(header, 1, 2);
  Put(header, static_cast<std::uint32_t>(bits), 2);
  Put(header, masks.empty() ? 0 : 3, 4);
  Put(header, 0, 4);
  Put(header, 2835, 4);
  Put(header, 2835, 4);
  Put(header, static_cast<std::uint32_t>(palette.size()), 4);
  Put(header, 0, 4);
  if (alpha) {
    for (const std::uint32_t m : masks) Put(header, m, 4);
    Put(header, 0x73524742, 4);
    header += QByteArray(36 + 12, '\0');
  } else {
    for (const std::uint32_t m : masks) Put(header, m, 4);
  }
  for (const QRgb c : palette) {
    header.append(static_cast<char>(qBlue(c))).append(static_cast<char>(qGreen(c))).append(static_cast<char>(qRed(c)));
    header.append('\0');
  }
  while (row.size() % 4) row.append('\0');
  QByteArray file("BM");
  const auto offset = static_cast<std::uint32_t>(14 + header.size());
  Put(file, offset + static_cast<std::uint32_t>(row.size()), 4);
  Put(file, 0, 4);
  Put(file, offset, 4);
  return file + header + row;
}

QByteArray Words(const std::vector<std::uint32_t>& values, int bytes) {
  QByteArray b;
  for (const std::uint32_t v : values) Put(b, v, bytes);
  return b;
}

// Each pixel has the colour its file states: an index past the palette is black at every depth, and
// a bitfield channel is its value over its mask's largest value, of 255, rounded, however wide the mask.
TEST_F(PictureLoaderTest, EveryPixelHasTheColourItsFileStates) {
  const QRgb black = qRgb(0, 0, 0);
  const QRgb white = qRgb(255, 255, 255);
  struct Case {
    const char* name;
    QByteArray file;
    std::vector<QRgb> want;  // the row, left to right
  };
  const std::vector<Case> cases = {
      {"1 bit, one colour", OneRowBmp(1, 4, {kColours[1]}, {}, QByteArray("\x50", 1)),
       {kColours[1], black, kColours[1], black}},
      {"1 bit, one white colour", OneRowBmp(1, 2, {white}, {}, QByteArray("\x40", 1)), {white, black}},
      {"1 bit, two colours, dark one second", OneRowBmp(1, 2, {white, black}, {}, QByteArray("\x40", 1)),
       {white, black}},
      {"4 bits, three colours", OneRowBmp(4, 4, {kColours[0], kColours[1], kColours[2]}, {}, QByteArray("\x23\xF1", 2)),
       {kColours[2], black, black, kColours[1]}},
      {"8 bits, one colour", OneRowBmp(8, 3, {kColours[3]}, {}, QByteArray("\x00\x01\xFF", 3)),
       {kColours[3], black, black}},
      {"16 bits 555: 5-bit 25 is 206, 31 is 255", OneRowBmp(16, 2, {}, {}, Words({25u << 10 | 31u << 5 | 1, 0x7FFF}, 2)),
       {qRgb(206, 255, 8), white}},
      {"16 bits 565 bitfields", OneRowBmp(16, 2, {}, {0xF800, 0x07E0, 0x001F}, Words({0xFFFF, 1u << 5 | 16}, 2)),
       {white, qRgb(0, 4, 132)}},
      {"32 bits 10-10-10", OneRowBmp(32, 3, {}, {0x3FF00000, 0x000FFC00, 0x000003FF},
                                      Words({0x3FFFFFFF, 512u << 20 | 1u << 10 | 0, 0}, 4)),
       {white, qRgb(128, 0, 0), black}},
      {"32 bits 16-16-0, no blue", OneRowBmp(32, 2, {}, {0xFFFF0000, 0x0000FFFF, 0}, Words({0xFFFFFFFF, 0x80000101}, 4)),
       {qRgb(255, 255, 0), qRgb(128, 1, 0)}},
      {"32 bits, red the whole pixel", OneRowBmp(32, 2, {}, {0xFFFFFFFF, 0, 0}, Words({0xFFFFFFFF, 0x7FFFFFFF}, 4)),
       {qRgb(255, 0, 0), qRgb(127, 0, 0)}},
      {"16 bits 4444 with alpha", OneRowBmp(16, 2, {}, {0x0F00, 0x00F0, 0x000F, 0xF000}, Words({0xFF80, 0x0FFF}, 2)),
       {qRgba(255, 136, 0, 255), qRgba(255, 255, 255, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = Load(Write("fixture.bmp", c.file)).image();
    ASSERT_EQ(image.width(), static_cast<int>(c.want.size()));
    ASSERT_EQ(image.height(), 1);
    for (int x = 0; x < image.width(); ++x) {
      EXPECT_EQ(image.pixel(x, 0), qPremultiply(c.want[static_cast<std::size_t>(x)]))
          << x << ": " << std::hex << image.pixel(x, 0) << " instead of " << c.want[static_cast<std::size_t>(x)];
    }
  }
}

// A run-length picture is defined everywhere: what the stream skips or never reaches is colour 0,
// a run past the row's end is cut there, and an index past the palette is black.
TEST_F(PictureLoaderTest, RunLengthPicturesAreDefinedEverywhere) {
  // Rows from the bottom, 4 wide and 3 high.
  const QByteArray stream(
      "\x06\x01"              // a run of 6 on a row of 4: cut at the row's end
      "\x00\x00"              // end of line
      "\x01\x02"              // one pixel of colour 2
      "\x00\x02\x01\x01"      // move right 1 and up 1, to x 2: the rest of row 1 and the start of row 2 skipped
      "\x00\x03\x03\x09\x01\x00"  // three indices as they are, padded: 9 is past the palette, 1 past the row
      ,
      16);
  const QImage image = Load(Write("rle.bmp", Bmp8(4, 3, 4, stream, 1))).image();
  ASSERT_EQ(image.size(), QSize(4, 3));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  const QRgb black = qRgb(0, 0, 0);
  const QRgb want[3][4] = {
      {kColours[0], kColours[0], kColours[3], black},             // top row: skipped, then the literal run
      {kColours[2], kColours[0], kColours[0], kColours[0]},       // one pixel, then skipped
      {kColours[1], kColours[1], kColours[1], kColours[1]},       // bottom row: the cut run
  };
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.pixel(x, y), want[y][x]) << x << "," << y;
  }
  // A code cut short by the file's end is a truncated file.
  for (const QByteArray& cutShort : {QByteArray("\x00\x05\x01\x02", 4), QByteArray("\x01\x01\x00\x02\x01", 5)}) {
    try {
      loader_.LoadPictureFile(Write("short.bmp", Bmp8(4, 2, 4, cutShort, 1)));
      ADD_FAILURE() << "loaded";
    } catch (const PictureLoadError& error) {
      EXPECT_NE(error.cause().find("truncated"), std::string::npos) << error.cause();
    }
  }
  // The stream may end between codes, without its end code: the rest is colour 0.
  const QImage cut = Load(Write("cut.bmp", Bmp8(4, 2, 4, QByteArray("\x02\x03", 2), 1))).image();
  EXPECT_EQ(cut.pixel(0, 1), kColours[3]);
  EXPECT_EQ(cut.pixel(2, 1), kColours[0]);
  EXPECT_EQ(cut.pixel(0, 0), kColours[0]);
}

// A huge JPEG is refused by its header before any pixel memory is taken.
TEST_F(PictureLoaderTest, RefusesAJpegBeyondTheAllocationLimit) {
  QByteArray jpeg = Jpeg(16, 16);
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  ASSERT_GE(sof, 0);
  // SOF0: FF C0, length(2), precision(1), height(2), width(2)
  jpeg[sof + 5] = static_cast<char>(30000 >> 8);
  jpeg[sof + 6] = static_cast<char>(30000 & 0xFF);
  jpeg[sof + 7] = static_cast<char>(30000 >> 8);
  jpeg[sof + 8] = static_cast<char>(30000 & 0xFF);
  try {
    loader_.LoadPictureFile(Write("huge.jpg", jpeg));
    ADD_FAILURE() << "loaded";
  } catch (const PictureLoadError& error) {
    EXPECT_NE(error.cause().find("too large"), std::string::npos) << error.cause();
  }
}

// A directory or a pipe with a picture's name is refused, never read (a pipe would block forever).
TEST_F(PictureLoaderTest, RefusesWhatIsNotARegularFile) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("hole.bmp"));
  EXPECT_THROW(loader_.LoadPictureFile(PathOf("hole.bmp")), PictureLoadError);
  ASSERT_EQ(std::system(("mkfifo '" + PathOf("tile.bmp") + "'").c_str()), 0);
  EXPECT_THROW(loader_.LoadPictureFile(PathOf("tile.bmp")), PictureLoadError);
}

// A file without read permission names the cause instead of loading garbage.
TEST_F(PictureLoaderTest, UnreadableFileRaisesThePictureError) {
  const std::string path = Write("punch.bmp", Bmp24(8, 8));
  ASSERT_TRUE(QFile::setPermissions(QFile::decodeName(QByteArray::fromStdString(path)), QFileDevice::WriteOwner));
  WithoutReadingEveryFile([&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    ASSERT_LT(fd, 0) << "the file is still readable";
    EXPECT_THROW(loader_.LoadPictureFile(path), PictureLoadError);
  });
}

// File names keep their case: "Main.bmp" is not "main.bmp".
TEST_F(PictureLoaderTest, FileNamesAreCaseExact) {
  Write("Main.bmp", Bmp24(8, 8));
  EXPECT_THROW(loader_.LoadPictureFile(PathOf("main.bmp")), PictureLoadError);
}

// Frames are numbered from 1, and a number outside the list is an error, not a crash.
TEST(FrameList, NumbersFramesFromOneAndRefusesOthers) {
  std::vector<QImage> images;
  for (int k = 1; k <= 4; ++k) images.emplace_back(80 + k, 80, QImage::Format_Indexed8);
  QtFrameList frames(std::move(images));
  EXPECT_EQ(frames.Count(), 4);
  EXPECT_EQ(frames.Frame(1)->Width(), 81);
  EXPECT_EQ(frames.Frame(4)->Width(), 84);
  EXPECT_EQ(frames.Frame(2), frames.Frame(2));  // the same picture each time, no copy
  EXPECT_THROW(frames.Frame(0), RuntimeError);
  EXPECT_THROW(frames.Frame(5), RuntimeError);
}

// AppDir is the directory of the running binary, absolute, with no trailing separator.
TEST(AssetDir, IsTheExecutablesDirectory) {
  const std::string dir = QtAssetDir().AppDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_NE(dir.back(), '/');
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(dir)),
            QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
}

}  // namespace
}  // namespace thump
