// The animation frames as pictures.
#include "platform/pictures/frame_list.h"
#include "platform/pictures/picture.h"
#include "rules/errors.h"

#include <string>
#include <utility>

namespace thump {

// Each image is moved into one shared picture, which Frame then hands out again on every call.
QtFrameList::QtFrameList(std::vector<QImage> frames) {
  frames_.reserve(frames.size());
  for (QImage& frame : frames) frames_.push_back(std::make_shared<QtPicture>(std::move(frame)));
}

PicturePtr QtFrameList::Frame(int k) const {
  // An empty list refuses every k; of four frames, number 4 sits at index 3.
  if (k < 1 || k > Count()) {
    throw RuntimeError("Frame " + std::to_string(k) + " is not in the frame list of " + std::to_string(Count()));
  }
  return frames_[static_cast<std::size_t>(k - 1)];
}

}  // namespace thump
