#pragma once

#include <QList>
#include <QRgb>

class QImage;

namespace thump::assetgen {

// At most `colours` entries chosen by median cut over the image's pixels,
// in a fixed order, so the same picture always gets the same table.
QList<QRgb> MedianCutPalette(const QImage& image, int colours);

// Each pixel mapped to the nearest entry of `palette` (no dithering: flat
// cartoon areas stay flat).
QImage ToIndexed(const QImage& image, const QList<QRgb>& palette);

}  // namespace thump::assetgen
