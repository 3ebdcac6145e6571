#pragma once
// SDL2 as the player's output, for the tests and the bench alone: its dummy driver takes the samples in
// real time and plays them nowhere, its disk driver writes every frame as it is due to SDL_DISKAUDIOFILE.

#include "platform/sound/sound_output.h"

#include <memory>
#include <string>

namespace thump {

/// SDL2, opened with dlopen at the first play: `driver` as SDL names it ("dummy", "disk").
std::unique_ptr<SoundOutput> MakeSdlOutput(const std::string& driver, const std::string& library = "libSDL2-2.0.so.0");

}  // namespace thump
