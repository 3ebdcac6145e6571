#pragma once

// Every file the asset generator writes, by role: the rules, the windows, the generator and the tests take
// the names from here. CMake reads the rows of THUMPALOO_ASSET_FILES too (assets/asset_names.cmake), so
// each row stays on one line of the form X(Role, "file name", Kind, Place, width, height).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Place: Runtime beside the executable, read by name at run time; Builtin in the program's Qt resources
// under :/thumpaloo/; Icons for the desktop, installed by size; Sheet the contact sheet of all pictures.
// A size of 0 x 0 is no fixed size. The case of a name is part of it ("gun1.WAV" is not "gun1.wav").
#define THUMPALOO_ASSET_FILES(X)                                  \
  X(PanelBitmap, "main.bmp", Bitmap, Runtime, 140, 140)           \
  X(HoleBitmap, "hole.bmp", Bitmap, Runtime, 80, 80)              \
  X(PunchBitmap, "punch.bmp", Bitmap, Runtime, 80, 80)            \
  X(HitPanelBitmap, "tile.bmp", Bitmap, Runtime, 140, 140)        \
  X(ButtonShot, "gun1.WAV", Wave, Runtime, 0, 0)                  \
  X(MissShot, "gun3.wav", Wave, Runtime, 0, 0)                    \
  X(Call1, "dog1.wav", Wave, Runtime, 0, 0)                       \
  X(Call2, "dog2.wav", Wave, Runtime, 0, 0)                       \
  X(Call3, "dog3.wav", Wave, Runtime, 0, 0)                       \
  X(Call4, "dog4.wav", Wave, Runtime, 0, 0)                       \
  X(Cry, "deaddog.wav", Wave, Runtime, 0, 0)                      \
  X(CryA, "deaddoga.WAV", Wave, Runtime, 0, 0)                    \
  X(CryB, "deaddogb.WAV", Wave, Runtime, 0, 0)                    \
  X(CryC, "deaddogc.WAV", Wave, Runtime, 0, 0)                    \
  X(Background, "background.jpg", Jpeg, Builtin, 624, 663)        \
  X(Mascot, "mascot.bmp", Bitmap, Builtin, 140, 140)              \
  X(EmptyHole, "empty_hole.bmp", Bitmap, Builtin, 80, 80)         \
  X(Frame1, "frame1.bmp", Bitmap, Builtin, 80, 80)                \
  X(Frame2, "frame2.bmp", Bitmap, Builtin, 80, 80)                \
  X(Frame3, "frame3.bmp", Bitmap, Builtin, 80, 80)                \
  X(Frame4, "frame4.bmp", Bitmap, Builtin, 80, 80)                \
  X(WindowIcon, "thumpaloo.ico", Icon, Builtin, 32, 32)           \
  X(DesktopIcon32, "thumpaloo-32.png", Png, Icons, 32, 32)        \
  X(DesktopIcon48, "thumpaloo-48.png", Png, Icons, 48, 48)        \
  X(DesktopIcon64, "thumpaloo-64.png", Png, Icons, 64, 64)        \
  X(DesktopIcon128, "thumpaloo-128.png", Png, Icons, 128, 128)    \
  X(DesktopIcon256, "thumpaloo-256.png", Png, Icons, 256, 256)    \
  X(ContactSheet, "assets-contact-sheet.png", Png, Sheet, 0, 0)

namespace thump::assets {

enum class Asset {
#define THUMPALOO_ASSET_ROLE(role, name, kind, place, width, height) role,
  THUMPALOO_ASSET_FILES(THUMPALOO_ASSET_ROLE)
#undef THUMPALOO_ASSET_ROLE
};

enum class FileKind { Bitmap, Jpeg, Icon, Png, Wave };
enum class Place { Runtime, Builtin, Icons, Sheet };

struct AssetFile {
  std::string_view name;
  FileKind kind;
  Place place;
  int width;
  int height;
};

// Indexed by Asset: both come from the same rows in the same order.
inline constexpr auto kAssetFiles = std::to_array<AssetFile>({
#define THUMPALOO_ASSET_ROW(role, name, kind, place, width, height) \
  {name, FileKind::kind, Place::place, width, height},
    THUMPALOO_ASSET_FILES(THUMPALOO_ASSET_ROW)
#undef THUMPALOO_ASSET_ROW
});

constexpr const AssetFile& FileOf(Asset role) { return kAssetFiles[static_cast<std::size_t>(role)]; }

constexpr std::string_view FileName(Asset role) { return FileOf(role).name; }

/// A file beside the executable: its directory, one separator, then the name.
inline std::string AssetPath(std::string dir, Asset role) {
  dir += '/';
  dir += FileName(role);
  return dir;
}

}  // namespace thump::assets
