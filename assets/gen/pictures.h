#pragma once

#include <QImage>

// Every picture of the game, painted in code. Each returns a 32-bit RGB image
// (ARGB where the picture has a mask); the catalogue chooses the file format.
namespace thump::assetgen {

inline constexpr int kHoleSize = 80;
inline constexpr int kPanelSize = 140;
inline constexpr int kBackgroundWidth = 624;
inline constexpr int kBackgroundHeight = 663;
inline constexpr int kFrameCount = 4;

QImage PaintBackground();
// The grey two-button mouse on a transparent ground, `size` pixels square.
QImage PaintIcon(int size);
// The 32-pixel icon in the 16 standard colours; index kIconTransparent is the masked-out ground.
QImage IconIndexed16();
inline constexpr int kIconTransparent = 13;  // fuchsia, never used by the drawing

QImage PaintMascot();
QImage PaintEmptyHole();
// Frame k of the mole's cycle, k = 1..4; frame 3 is frame 1.
QImage PaintFrame(int k);
QImage PaintPunch();
QImage PaintPanelMain();
QImage PaintPanelHit();

}  // namespace thump::assetgen
