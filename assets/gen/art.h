#pragma once

#include <QImage>

namespace thump::assets {

// Every picture of the game, painted in true colour; the caller picks the file format.

inline constexpr int kHoleSize = 80;
inline constexpr int kPanelSize = 140;

/// The mound of earth around an empty hole.
QImage PaintEmptyHole();

/// The mole in the hole: 1 half out, 2 fully up, 3 as 1, 4 sunk.
QImage PaintFrame(int number);

/// A glove landing on the mole in its hole.
QImage PaintPunch();

enum class Mood { Cool, Hurt };

/// The mole's face for the side panel.
QImage PaintMascot(Mood mood);

/// The ink-wash painting behind the field, 624 x 663.
QImage PaintBackground();

/// The grey two-button mouse, with alpha, drawn for `size` x `size` pixels.
QImage PaintMouseIcon(int size);

}  // namespace thump::assets
