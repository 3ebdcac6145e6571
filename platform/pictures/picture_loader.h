#pragma once

#include "rules/services.h"

#include <QtGlobal>

#include <string>

namespace thump {

/// Reads BMP and JPEG files, told apart by their content, not their name.
class QtPictureLoader final : public PictureLoader {
 public:
  /// Largest decoded picture accepted, in MB at 4 bytes a pixel (about 8.4 million pixels).
  static constexpr int kAllocationLimitMb = 32;
  /// Largest file read at all.
  static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

  /// Reads the whole file, checks that it is complete, and decodes it into a
  /// 32-bit picture (Format_RGB32, or ARGB32_Premultiplied when it has alpha)
  /// whose every pixel comes from the file: run-length pixels the stream skips
  /// take colour 0, and palette indices past the palette are black.
  /// @throws PictureLoadError naming `path` and the cause when the file is
  ///   missing, not a regular file, unreadable, empty, truncated, neither BMP
  ///   nor JPEG, damaged (a BMP whose header, palette and pixel data do not
  ///   follow one another inside the file), or larger than the limits above.
  PicturePtr LoadPictureFile(const std::string& path) override;
};

}  // namespace thump
