/*
 * Builds the splash and the game window, links them by raw pointers that survive moving the
 * returned owners, and routes timer ticks to the game.
 */
#include "windows/mdl_main.h"

#include "platform/qt_services.h"
#include "windows/frm_game.h"
#include "windows/frm_splash.h"

namespace thump::mdlMain {

// Defaulted here, where unique_ptr can see both complete window types.
Windows::Windows() = default;
Windows::Windows(Windows&&) noexcept = default;
Windows& Windows::operator=(Windows&&) noexcept = default;
Windows::~Windows() = default;

Windows Main(QtServices& services) {
  Windows windows;
  windows.splash = std::make_unique<frmSplash>();
  windows.splash->ShowModeless();
  // Paints synchronously, because the event loop starts only after this function returns.
  windows.splash->repaint();

  windows.game = std::make_unique<frmGame>(services.platform());
  frmGame* game = windows.game.get();
  services.messages().SetParent(game);
  // The timer runs its ticks through the platform's guard.
  services.timer().SetTickHandler([game] { game->tmrAni_Timer(); });
  game->SetSplash(windows.splash.get());
  windows.splash->SetNextForm(game);
  return windows;
}

}  // namespace thump::mdlMain
