#pragma once
// The longest sound the player plays, in one place: the decoder refuses a longer wave whole, and every
// output takes one this long at its rate. 20 s at 48 kHz, with its lead, fits in the 4 MiB that a pulse
// server holds of one stream.

#include <cstddef>

namespace thump {

inline constexpr int kMaxSoundSeconds = 20;

/// Frames of the longest sound at `rate`.
constexpr std::size_t MaxSoundFrames(int rate) { return static_cast<std::size_t>(rate) * kMaxSoundSeconds; }

}  // namespace thump
