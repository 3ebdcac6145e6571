/*
 * Puts a QImage behind the Picture interface, with no method that changes its pixels.
 */
#pragma once

#include "rules/services.h"

#include <QImage>

#include <utility>

namespace thump {

/// A picture as Qt holds it.
class QtPicture final : public Picture {
 public:
  explicit QtPicture(QImage image) : image_(std::move(image)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  // The reference lasts only as long as this picture.
  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

}  // namespace thump
