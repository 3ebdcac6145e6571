#pragma once

#include <memory>

namespace thump {

class QtServices;
class frmGame;
class frmSplash;

namespace mdlMain {

/// The two windows; they live until the program ends.
struct Windows {
  std::unique_ptr<frmSplash> splash;
  std::unique_ptr<frmGame> game;
  Windows();
  Windows(Windows&&) noexcept;
  Windows& operator=(Windows&&) noexcept;
  ~Windows();
};

/// Start-up: shows the splash and paints it at once, then loads the game window
/// hidden, its load handler run and its timer and message boxes bound to it.
/// The event loop drives everything from then on.
Windows Main(QtServices& services);

}  // namespace mdlMain
}  // namespace thump
