#pragma once
// JPEG files decoded with libjpeg into the 32-bit form the game draws.

#include <QByteArray>
#include <QImage>

#include <string>

namespace thump::jpeg {

/// Most scans read in one file: a progressive encoder writes 10 for colour and 18 for CMYK, and each
/// scan costs a pass over the whole picture.
inline constexpr int kMaxScans = 64;

/// Decodes a whole JPEG into Format_RGB32 (CMYK as r = c·k/255, the inverted form encoders write).
/// Its segments must lead from the start marker to the end marker inside the file, every component
/// must have its scan, and its coded data must give every row: a file cut short, damaged data, more
/// than kMaxScans scans or more than `maxPixels` pixels are refused. Comments and application data
/// are skipped without being kept. @throws PictureLoadError naming `path` and the cause.
QImage Read(const std::string& path, const QByteArray& bytes, qint64 maxPixels);

}  // namespace thump::jpeg
