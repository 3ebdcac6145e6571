// JPEG through libjpeg, with every warning that means lost or damaged data taken as a refusal:
// libjpeg would draw what it could not decode as flat grey and go on.
#include "platform/pictures/jpeg_reader.h"

#include "rules/errors.h"

#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace thump::jpeg {
namespace {

std::string TooLarge(qint64 w, qint64 h) {
  return "picture too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
}

bool IsFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// What the segments say, read before libjpeg sees the file.
struct Layout {
  bool complete = false;  // the end marker is reached inside the file
  int scans = 0;
  std::vector<int> components;  // ids the frame declares
  std::vector<int> scanned;     // ids some scan carries
};

Layout Walk(const QByteArray& b) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData());
  const qint64 n = b.size();
  Layout layout;
  qint64 i = 2;
  for (;;) {
    while (i < n && p[i] != 0xFF) ++i;  // stray bytes before a marker are tolerated
    while (i < n && p[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) return layout;
    const std::uint8_t marker = p[i++];
    if (marker == 0xD9) {
      layout.complete = true;
      return layout;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
    if (i + 2 > n) return layout;
    const qint64 length = (p[i] << 8) | p[i + 1];
    if (length < 2 || i + length > n) return layout;
    const std::uint8_t* body = p + i + 2;
    const qint64 bodySize = length - 2;
    if (IsFrame(marker) && layout.components.empty() && bodySize >= 6) {
      for (int k = 0; k < body[5] && 6 + 3 * k < bodySize; ++k) layout.components.push_back(body[6 + 3 * k]);
    }
    i += length;
    if (marker == 0xDA) {
      ++layout.scans;
      if (bodySize >= 1) {
        for (int k = 0; k < body[0] && 1 + 2 * k < bodySize; ++k) layout.scanned.push_back(body[1 + 2 * k]);
      }
      // Entropy-coded data runs to the next marker; FF 00 and the restart markers belong to it.
      for (;; ++i) {
        if (i + 1 >= n) return layout;
        const std::uint8_t next = p[i + 1];
        if (p[i] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
      }
    }
  }
}

// libjpeg's errors and warnings end the decode here, with the message kept.
struct ErrorSink {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

[[noreturn]] void Fail(j_common_ptr info) {
  auto* sink = reinterpret_cast<ErrorSink*>(info->err);
  (*info->err->format_message)(info, sink->message);
  std::longjmp(sink->jump, 1);
}

// Warnings that leave every pixel decoded are let through; the rest mean rows or scans were lost.
void Warn(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* sink = reinterpret_cast<ErrorSink*>(info->err);
  switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:  // bytes between the last block and the next marker
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
      return;
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
      sink->truncated = true;
      [[fallthrough]];
    default:
      Fail(info);
  }
}

void Silent(j_common_ptr) {}

constexpr J_COLOR_SPACE kDrawnOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Every libjpeg call sits in these two, between the jump's target and its return, with no object
// that has a destructor: a longjmp out of libjpeg skips none.
bool ReadHeader(jpeg_decompress_struct& info, ErrorSink& sink, const QByteArray& bytes) {
  if (setjmp(sink.jump) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : kDrawnOrder;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  return true;
}

// `cmykRow` holds a row of four bytes a pixel when the file is CMYK.
bool ReadRows(jpeg_decompress_struct& info, ErrorSink& sink, QImage& image, std::uint8_t* cmykRow) {
  if (setjmp(sink.jump) != 0) return false;
  jpeg_start_decompress(&info);
  const bool cmyk = info.out_color_space == JCS_CMYK;
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW row = cmyk ? cmykRow : image.scanLine(y);
    if (jpeg_read_scanlines(&info, &row, 1) != 1) Fail(reinterpret_cast<j_common_ptr>(&info));
    if (cmyk) {
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (JDIMENSION x = 0; x < info.output_width; ++x) {
        const std::uint8_t* c = cmykRow + 4 * x;
        out[x] = qRgb(c[0] * c[3] / 255, c[1] * c[3] / 255, c[2] * c[3] / 255);
      }
    }
  }
  // A progressive file must bring every coefficient down to its last bit: one cut between scans
  // would draw without its detail or its colour.
  if (info.progressive_mode && info.coef_bits != nullptr) {
    for (int c = 0; c < info.num_components; ++c) {
      for (int k = 0; k < DCTSIZE2; ++k) {
        if (info.coef_bits[c][k] != 0) {
          sink.truncated = true;
          std::snprintf(sink.message, sizeof sink.message, "coefficient %d of component %d %s", k, c + 1,
                        info.coef_bits[c][k] < 0 ? "is never sent" : "is not refined to its last bit");
          return false;
        }
      }
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

QImage Read(const std::string& path, const QByteArray& bytes, qint64 maxPixels) {
  const Layout layout = Walk(bytes);
  if (!layout.complete) throw PictureLoadError(path, "file is truncated");
  if (layout.scans > kMaxScans) {
    throw PictureLoadError(path, "damaged JPEG picture: " + std::to_string(layout.scans) + " scans, more than the " +
                                     std::to_string(kMaxScans) + " an encoder writes");
  }
  for (const int id : layout.components) {
    if (std::find(layout.scanned.begin(), layout.scanned.end(), id) == layout.scanned.end()) {
      throw PictureLoadError(path, "file is truncated: no scan holds component " + std::to_string(id));
    }
  }

  jpeg_decompress_struct info{};
  ErrorSink sink{};
  info.err = jpeg_std_error(&sink.mgr);
  sink.mgr.error_exit = Fail;
  sink.mgr.emit_message = Warn;
  sink.mgr.output_message = Silent;
  struct Destroy {
    jpeg_decompress_struct* info;
    ~Destroy() { jpeg_destroy_decompress(info); }
  } destroy{&info};
  const auto failure = [&] {
    if (sink.truncated) return PictureLoadError(path, std::string("file is truncated: ") + sink.message);
    return PictureLoadError(path, std::string("damaged JPEG picture: ") + sink.message);
  };
  if (!ReadHeader(info, sink, bytes)) throw failure();
  const qint64 w = info.image_width, h = info.image_height;
  if (w * h > maxPixels) throw PictureLoadError(path, TooLarge(w, h));
  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  if (image.isNull()) throw PictureLoadError(path, TooLarge(w, h));
  std::vector<std::uint8_t> cmykRow(info.out_color_space == JCS_CMYK ? static_cast<std::size_t>(w) * 4 : 0);
  if (!ReadRows(info, sink, image, cmykRow.data())) throw failure();
  return image;
}

}  // namespace thump::jpeg
