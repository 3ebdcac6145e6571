#pragma once
// The player's choice of output.

#include "platform/sound/sound_output.h"
#include "platform/sound/sound_player.h"

#include <memory>

namespace thump {

/// The output `options` name, on the library it names or the output's own.
std::unique_ptr<SoundOutput> MakeOutput(const StreamSoundPlayer::Options& options);

}  // namespace thump
