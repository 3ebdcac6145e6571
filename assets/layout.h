#pragma once

// Where every control of the two windows sits, in twips relative to its parent's client area, and the
// colours the game window shows. Plain C++, so the asset generator's mock of the game window reads the same numbers.

#include <array>
#include <cstddef>

namespace thump::layout {

/// 15 twips make one pixel at 96 dpi.
inline constexpr int kTwipsPerPixel = 15;
constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

/// The top-left corner of a control that sizes itself (to its text or its picture).
struct Corner {
  int left;
  int top;
};

/// A control's place and size.
struct Box {
  int left;
  int top;
  int width;
  int height;
};

/// A colour by its red, green and blue, 0 to 255 each.
struct Rgb {
  int red;
  int green;
  int blue;
};

// frmGame

/// The client area, below the menu bar; left and top are its place on the screen.
inline constexpr Box kGameClient{3180, 2280, 8880, 7305};
inline constexpr Box kTitle{1920, 360, 1935, 615};  // Label4

inline constexpr std::array<int, 3> kHoleColumns{840, 2280, 3720};
inline constexpr std::array<int, 3> kHoleRows{1200, 2640, 4080};
inline constexpr int kHoleSide = 1260;
/// Picture1(i): row i / 3, column i % 3.
constexpr Box Hole(int i) {
  return {kHoleColumns[static_cast<std::size_t>(i % 3)], kHoleRows[static_cast<std::size_t>(i / 3)], kHoleSide,
          kHoleSide};
}

/// cmdStart, cmdStop and cmdexit stand under the three columns of holes.
constexpr Box Button(int column) { return {kHoleColumns[static_cast<std::size_t>(column)], 5760, 1215, 495}; }

inline constexpr Box kDivider{5760, 0, 135, 7575};  // Picture3
inline constexpr Box kPanel{5880, 0, 3015, 7335};   // picMenu

// Inside picMenu.
inline constexpr Box kPanelPicture{480, 240, 2160, 2160};  // Picture2
inline constexpr Corner kTeam{480, 2640};                  // lblteam
inline constexpr Corner kVersion{1680, 3120};              // Label3
inline constexpr Corner kLevelHeading{840, 4560};          // Label1
inline constexpr Box kLevelDisplay{960, 4920, 975, 495};   // Label5
inline constexpr Corner kScoreHeading{840, 5760};          // Label2
inline constexpr Box kScoreDisplay{600, 6240, 1815, 495};  // Label6

inline constexpr Rgb kFieldColour{192, 255, 192};      // the client, wherever the painting leaves it bare
inline constexpr Rgb kFieldTextColour{255, 128, 0};    // the client's own text colour
inline constexpr Rgb kButtonColour{255, 224, 192};     // the face of cmdStart, cmdStop and cmdexit
inline constexpr Rgb kDividerColour{224, 224, 224};    // Picture3
inline constexpr Rgb kPanelColour{255, 255, 255};      // picMenu

/// The classic bevels of every border on both windows, a hole's sunken frame among them.
inline constexpr Rgb kBevelFace{192, 192, 192};
inline constexpr Rgb kBevelLight{255, 255, 255};
inline constexpr Rgb kBevelMidlight{224, 224, 224};
inline constexpr Rgb kBevelMid{160, 160, 160};
inline constexpr Rgb kBevelDark{128, 128, 128};
inline constexpr Rgb kBevelShadow{0, 0, 0};

// frmSplash

/// The client area, inside the dialog border; left and top are its place on the screen.
inline constexpr Box kSplashClient{3915, 3225, 7380, 4245};
inline constexpr Box kSplashPicture{120, 840, 2175, 2175};  // Picture1
inline constexpr Corner kSplashTitle{3000, 480};            // Label1
inline constexpr Corner kSplashVersion{5640, 1320};         // Label2
inline constexpr Box kSplashMakers{3840, 2040, 3285, 480};  // Label5
inline constexpr Box kSplashTeam{4560, 2880, 2535, 615};    // Label4
inline constexpr Corner kSplashCredit{3600, 3720};          // Label3

}  // namespace thump::layout
