/*
 * Checks the asset table against a second list written out by hand, so a change to a name, kind,
 * place or size on one side alone fails. A role goes through FileOf to its table entry, whose
 * fields are compared one by one. The table is then walked by itself for rules that hold between
 * names, and AssetPath is checked on whole joined paths. The tests share only the constant table
 * and can run in any order.
 */
#include "assets/asset_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace thump::assets {
namespace {

// Every file the game reads or shows, stated here apart from the table: the role, the exact name (case
// included), the kind, where it goes and its size.
TEST(AssetNames, TheTableNamesEachFileAsTheGameReadsIt) {
  const struct {
    Asset role;
    std::string_view name;
    FileKind kind;
    Place place;
    // Zero in both sizes is compared like any other value, so the table must also hold 0 x 0 for
    // the waves and the contact sheet.
    int width;
    int height;
  } expected[] = {
      {Asset::HoleBitmap, "hole.bmp", FileKind::Bitmap, Place::Runtime, 80, 80},
      {Asset::PanelBitmap, "main.bmp", FileKind::Bitmap, Place::Runtime, 140, 140},
      {Asset::PunchBitmap, "punch.bmp", FileKind::Bitmap, Place::Runtime, 80, 80},
      {Asset::HitPanelBitmap, "tile.bmp", FileKind::Bitmap, Place::Runtime, 140, 140},
      {Asset::ButtonShot, "gun1.WAV", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::MissShot, "gun3.wav", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::Call1, "dog1.wav", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::Call2, "dog2.wav", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::Call3, "dog3.wav", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::Call4, "dog4.wav", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::Cry, "deaddog.wav", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::CryA, "deaddoga.WAV", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::CryB, "deaddogb.WAV", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::CryC, "deaddogc.WAV", FileKind::Wave, Place::Runtime, 0, 0},
      {Asset::Background, "background.jpg", FileKind::Jpeg, Place::Builtin, 624, 663},
      {Asset::Mascot, "mascot.bmp", FileKind::Bitmap, Place::Builtin, 140, 140},
      {Asset::EmptyHole, "empty_hole.bmp", FileKind::Bitmap, Place::Builtin, 80, 80},
      {Asset::Frame1, "frame1.bmp", FileKind::Bitmap, Place::Builtin, 80, 80},
      {Asset::Frame2, "frame2.bmp", FileKind::Bitmap, Place::Builtin, 80, 80},
      {Asset::Frame3, "frame3.bmp", FileKind::Bitmap, Place::Builtin, 80, 80},
      {Asset::Frame4, "frame4.bmp", FileKind::Bitmap, Place::Builtin, 80, 80},
      {Asset::WindowIcon, "thumpaloo.ico", FileKind::Icon, Place::Builtin, 32, 32},
      {Asset::DesktopIcon32, "thumpaloo-32.png", FileKind::Png, Place::Icons, 32, 32},
      {Asset::DesktopIcon48, "thumpaloo-48.png", FileKind::Png, Place::Icons, 48, 48},
      {Asset::DesktopIcon64, "thumpaloo-64.png", FileKind::Png, Place::Icons, 64, 64},
      {Asset::DesktopIcon128, "thumpaloo-128.png", FileKind::Png, Place::Icons, 128, 128},
      {Asset::DesktopIcon256, "thumpaloo-256.png", FileKind::Png, Place::Icons, 256, 256},
      {Asset::ContactSheet, "assets-contact-sheet.png", FileKind::Png, Place::Sheet, 0, 0},
  };
  // The loop below visits only the rows listed here, so this count is what catches a table entry
  // that has no row. A mismatch ends the test before the loop.
  ASSERT_EQ(std::size(expected), kAssetFiles.size());
  for (const auto& e : expected) {
    // Names the row in each failure message; a bare width mismatch of 80 against 140 would not say
    // which file it concerns.
    SCOPED_TRACE(std::string(e.name));
    // Looked up by role, so the rows above need not follow the table's order.
    const AssetFile& file = FileOf(e.role);
    EXPECT_EQ(file.name, e.name);
    EXPECT_EQ(file.kind, e.kind);
    EXPECT_EQ(file.place, e.place);
    EXPECT_EQ(file.width, e.width);
    EXPECT_EQ(file.height, e.height);
  }
}

// Two roles never share a file, and a name is a bare file name, so that one path rule serves all of them.
TEST(AssetNames, NamesAreDistinctAndCarryNoSeparator) {
  std::set<std::string_view> names;
  for (const AssetFile& file : kAssetFiles) {
    // The second member is false when the name is already in the set. The comparison is exact, so
    // names differing only in case count as distinct.
    EXPECT_TRUE(names.insert(file.name).second) << file.name << " twice";
    EXPECT_EQ(file.name.find('/'), std::string_view::npos) << file.name;
    // A single empty name would pass both checks above, yet its path would be just the directory
    // and a separator, such as "/game/".
    EXPECT_FALSE(file.name.empty());
  }
}

// A path is the directory, one separator, then the name: bitmaps and waves alike, the directory taken as given.
TEST(AssetNames, APathIsTheDirectoryOneSeparatorAndTheName) {
  // The last two rows fix the edges: "/" gives "//main.bmp" and an empty directory gives
  // "/gun1.WAV", so the separator is added without looking at how the directory ends.
  const struct {
    std::string_view dir;
    Asset role;
    std::string_view path;
  } cases[] = {
      {"/game", Asset::HoleBitmap, "/game/hole.bmp"},
      {"/game", Asset::CryC, "/game/deaddogc.WAV"},
      {"/opt/thumpaloo", Asset::Call1, "/opt/thumpaloo/dog1.wav"},
      {"/", Asset::PanelBitmap, "//main.bmp"},
      {"", Asset::ButtonShot, "/gun1.WAV"},
  };
  for (const auto& c : cases) EXPECT_EQ(AssetPath(std::string(c.dir), c.role), c.path);
}

}  // namespace
}  // namespace thump::assets
