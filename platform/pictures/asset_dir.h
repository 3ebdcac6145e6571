#pragma once

#include "rules/services.h"

#include <string>

namespace thump {

/// The directory of the running executable, found through /proc/self/exe, so a
/// symlink to the program (an installed bin/thumpaloo) still finds the files
/// beside the real binary.
class QtAssetDir final : public AssetDir {
 public:
  /// Resolves the directory once; every later call returns the same text.
  QtAssetDir();
  /// The directory in the file system's own bytes, with no trailing separator
  /// ("/" itself stays "/").
  std::string AppDir() const override { return dir_; }

 private:
  std::string dir_;
};

}  // namespace thump
