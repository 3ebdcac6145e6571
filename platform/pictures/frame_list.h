#pragma once

#include "rules/services.h"

#include <QImage>

#include <vector>

namespace thump {

/// The four animation frames, numbered from 1.
class QtFrameList final : public FrameList {
 public:
  explicit QtFrameList(std::vector<QImage> frames);
  int Count() const override { return static_cast<int>(frames_.size()); }
  /// @throws RuntimeError when `k` is outside 1..Count().
  PicturePtr Frame(int k) const override;

 private:
  std::vector<PicturePtr> frames_;
};

}  // namespace thump
