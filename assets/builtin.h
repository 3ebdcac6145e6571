#pragma once

#include <array>

// Resource paths of the pictures built into the program (link target thumpaloo_assets).
namespace thump::assets {

inline constexpr char kBackground[] = ":/thumpaloo/background.jpg";  // 624 x 663 ink-wash painting
inline constexpr char kIcon[] = ":/thumpaloo/icon.ico";              // 32 x 32, 16 colours, with mask
inline constexpr char kIconLarge[] = ":/thumpaloo/icon256.png";      // the same mouse for large desktop icons
inline constexpr char kMascot[] = ":/thumpaloo/mascot.bmp";          // 140 x 140, 24-bit
inline constexpr char kEmptyHole[] = ":/thumpaloo/empty_hole.bmp";   // 80 x 80, 24-bit

// The four pictures of the frame list, numbered from 1: half up, fully up, half up, sunk.
inline constexpr std::array<const char*, 4> kFrames{
    ":/thumpaloo/frame1.bmp",
    ":/thumpaloo/frame2.bmp",
    ":/thumpaloo/frame3.bmp",
    ":/thumpaloo/frame4.bmp",
};

}  // namespace thump::assets
