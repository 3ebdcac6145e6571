#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QVector>

#include <cstdint>
#include <vector>

namespace thump::assets {

// Writers for the classic Windows formats, so every header field is ours and never changes between builds.

/// A 24-bit, bottom-up Windows bitmap of `image`.
QByteArray EncodeBmp24(const QImage& image);

/// An 8-bit palette Windows bitmap; `image` must be Format_Indexed8 with at most 256 colours.
QByteArray EncodeBmp8(const QImage& image);

/// A one-image .ico: 4-bit colour with an AND mask; `image` is Indexed8 with at most 16 colours,
/// `opaque` has one entry per pixel (row-major), true where the pixel is drawn.
QByteArray EncodeIco4(const QImage& image, const std::vector<bool>& opaque);

/// A RIFF PCM wave, 16-bit mono.
QByteArray EncodeWav16(const std::vector<std::int16_t>& samples, int sampleRate);

/// Median-cut palette of at most `count` colours over the opaque pixels of all `images`.
QVector<QRgb> MedianCutPalette(const std::vector<QImage>& images, int count);

/// Maps `image` onto `palette`, nearest colour, no dithering (clean flat areas suit small sprites).
QImage ToIndexed(const QImage& image, const QVector<QRgb>& palette);

}  // namespace thump::assets
