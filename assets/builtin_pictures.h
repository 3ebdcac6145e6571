#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

namespace thump::assets {

// The pictures built into the program, read from its Qt resources under :/thumpaloo/.

/// The ink-wash painting behind the field, 624 x 663.
QImage Background();

/// The mole's face for the side panel and the splash, 140 x 140.
QImage Mascot();

/// The mound around an empty hole, 80 x 80.
QImage EmptyHole();

/// The four animation frames, 80 x 80 with an 8-bit palette: half out, up, half out again, sunk.
std::vector<QImage> AnimationFrames();

/// The window's icon: a grey mouse, 32 x 32.
QIcon WindowIcon();

}  // namespace thump::assets
