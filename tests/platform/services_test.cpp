// The real services, wired into one Platform.
#include "platform/pictures/asset_dir.h"
#include "platform/qt_services.h"
#include "platform/sound/sound_player.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace thump {
namespace {

// The Platform hands out the very services QtServices exposes, the frames in order, and a stopped timer.
TEST(QtServices, WiresOneOfEachService) {
  std::vector<QImage> frames;
  for (int k = 1; k <= 4; ++k) frames.emplace_back(80, 70 + k, QImage::Format_RGB32);
  QtServices services(std::move(frames));
  Platform& platform = services.platform();
  EXPECT_EQ(&platform.tmrAni, static_cast<AnimationTimer*>(&services.timer()));
  EXPECT_EQ(&platform.messages, static_cast<MessageBoxes*>(&services.messages()));
  EXPECT_EQ(platform.ilsAni.Count(), 4);
  EXPECT_EQ(platform.ilsAni.Frame(3)->Height(), 73);
  EXPECT_FALSE(platform.tmrAni.IsEnabled());
  EXPECT_EQ(platform.dir.AppDir(), QtAssetDir().AppDir());
  const float v = platform.random.RandomDraw();
  EXPECT_GE(v, 0.0f);
  EXPECT_LT(v, 1.0f);
  EXPECT_NE(dynamic_cast<StreamSoundPlayer*>(&platform.sound), nullptr);
  EXPECT_FALSE(dynamic_cast<StreamSoundPlayer&>(platform.sound).DeviceOpen());  // nothing opened at start-up
}

}  // namespace
}  // namespace thump
