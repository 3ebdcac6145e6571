// Ending the program at once, from the game's own way out and from the error path.
#include "platform/runtime/program_end.h"
#include "platform/runtime/process_exit.h"
#include "platform/sound/sound_player.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace thump {
namespace detail {

void ExitProcessNow(int status) noexcept {
  CloseAudioForExit();
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace detail

void QtProgramEnd::EndProgram() { detail::ExitProcessNow(0); }

}  // namespace thump
