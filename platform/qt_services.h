#pragma once

#include "platform/runtime/animation_timer.h"
#include "platform/pictures/asset_dir.h"
#include "platform/pictures/frame_list.h"
#include "platform/runtime/message_boxes.h"
#include "platform/pictures/picture_loader.h"
#include "platform/runtime/program_end.h"
#include "platform/runtime/random_source.h"
#include "platform/sound/sound_player.h"
#include "rules/services.h"

#include <QImage>

#include <vector>

namespace thump {

/// One of each real service, wired into a Platform. Build it after the
/// QApplication; nothing here opens a device or starts the timer.
class QtServices {
 public:
  /// `frames` become the frame list, numbered from 1.
  explicit QtServices(std::vector<QImage> frames);
  QtServices(const QtServices&) = delete;
  QtServices& operator=(const QtServices&) = delete;

  Platform& platform() { return platform_; }
  QtAnimationTimer& timer() { return timer_; }
  QtMessageBoxes& messages() { return messages_; }

 private:
  QtAssetDir dir_;
  StreamSoundPlayer sound_;
  QtPictureLoader pictures_;
  QtMessageBoxes messages_;
  XoshiroRandom random_;
  QtAnimationTimer timer_;
  QtFrameList frames_;
  QtProgramEnd ending_;
  Platform platform_;
};

}  // namespace thump
